/*
 * Lets the user edit the selected tab's label in place. BeginLabelEdit lays a QLineEdit over the
 * tab and installs the strip as event filter on the editor and on the whole application. Each
 * change of text goes straight into the tab, while m_oldLabel keeps the label to restore.
 * FilterWhileEditing turns keys, focus loss and clicks into CommitLabelEdit or CancelLabelEdit,
 * which both finish through CloseLabelEditor. A non-null m_wndLabelEdit is the mark that an edit
 * is running.
 */
#include "CustomTabCtrl.h"

#include "GbkText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QValidator>

namespace {

// Labels are counted in GBK bytes, as the notification record carries them.
class CGbkLengthValidator final : public QValidator {
public:
    CGbkLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}

    State validate(QString& input, int&) const override
    {
        // Invalid, not Intermediate, makes QLineEdit refuse the input at once. The limit is in
        // bytes, so a Chinese character uses up two of them.
        return QStringToGbk(input).size() <= static_cast<std::size_t>(m_maxBytes) ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

bool IsInside(const QWidget* widget, const QWidget* container)
{
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

} // namespace

int CCustomTabCtrl::BeginLabelEdit(int index, bool fromMouse)
{
    if (!IsIndex(index))
        return TABERR_BAD_INDEX;
    if (!(m_style & TABSTYLE_EDIT_LABELS))
        return TABERR_NO_EDIT_STYLE;
    // The rest of the edit works on m_nSelected and not on this index, so the two must agree from
    // the start.
    if (index != m_nSelected)
        return TABERR_NOT_SELECTED;
    if (m_wndLabelEdit)
        return TABERR_ALREADY_EDITING;
    // A drag that the double click's press began has no business going on under the editor.
    if (fromMouse)
        EndDrag();
    const QString label = m_arrItems[static_cast<std::size_t>(index)].m_strText;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("tabLabelEdit"));
    edit->setFrame(false);
    edit->setFont(m_fontBold);
    edit->setValidator(new CGbkLengthValidator(kLabelEditLimit, edit));
    edit->setText(label);
    edit->setGeometry(LabelEditorRect(index, label));
    m_oldLabel = label;
    m_wndLabelEdit = edit;
    // Connected after setText, so filling in the present label does not count as an edit.
    connect(edit, &QLineEdit::textChanged, this, &CCustomTabCtrl::OnLabelEdited);
    edit->installEventFilter(this);
    // The editor's own filter would not see clicks in other widgets; the application-wide one
    // does.
    qApp->installEventFilter(this);
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return 0;
}

QRect CCustomTabCtrl::LabelEditorRect(int index, const QString& measured) const
{
    RECT r = m_arrItems[static_cast<std::size_t>(index)].m_rectText;
    const int th = QFontMetrics(m_fontBold).boundingRect(measured).height();
    if (r.bottom - r.top > th) {
        r.top += (r.bottom - r.top - th) / 2;
        r.bottom -= (r.bottom - r.top - th) / 2;
    }
    r.left += 2;
    return ToQRect(r);
}

void CCustomTabCtrl::FitLabelEditor(int x, int index)
{
    if (!m_wndLabelEdit || !IsIndex(index))
        return;
    // LabelEditorRect takes only a height from this text. The extra letter keeps that height from
    // being zero when the user has deleted the whole label.
    const QString measured = m_arrItems[static_cast<std::size_t>(index)].m_strText + QLatin1Char('X');
    QRect r = LabelEditorRect(index, measured);
    // The tab grows as the user types; the row scrolls left until its end shows.
    while (r.left() + r.width() > width() && m_nFirstVisible < m_nSelected) {
        // The loop stops at the selected tab at the latest, so the tab being edited is never
        // scrolled away on the left.
        ++m_nFirstVisible;
        MeasureTabs();
        ApplyScroll(x);
        // Read again after the scroll, otherwise the loop would go on testing the old position.
        r = LabelEditorRect(index, measured);
    }
    // Scrolling could not make enough room, so the editor is cut at the strip's edge.
    // QRect::right() is the last column inside, hence the - 1.
    if (r.left() + r.width() > width())
        r.setRight(width() - 1);
    m_wndLabelEdit->setGeometry(r);
    const int length = static_cast<int>(m_wndLabelEdit->text().size());
    // Done only with the caret at the end and nothing selected; moving the caret in other cases
    // would lose the user's place or selection.
    if (!m_wndLabelEdit->hasSelectedText() && m_wndLabelEdit->cursorPosition() == length) {
        // Show the text from its start with the caret at its end.
        m_wndLabelEdit->setCursorPosition(0);
        m_wndLabelEdit->setCursorPosition(length);
    }
}

void CCustomTabCtrl::OnLabelEdited(const QString& text)
{
    if (!IsIndex(m_nSelected))
        return;
    m_arrItems[static_cast<std::size_t>(m_nSelected)].m_strText = text;
    ArrangeTabs(kArrangeEditing, m_nSelected);
    update();
}

// Returns false only when the owner refuses the label; the editor then stays open with its text.
bool CCustomTabCtrl::CommitLabelEdit()
{
    // The owner may refuse the typed label; the user then goes on editing.
    if (NotifyOwner(TABNOTIFY_LABEL_UPDATE, m_nSelected, QPoint(0, 0)) != 0)
        return false;
    // Tested after the notification because the owner's code has run by then and may have ended
    // the edit itself.
    if (!m_wndLabelEdit)
        return true;
    if (IsIndex(m_nSelected))
        m_arrItems[static_cast<std::size_t>(m_nSelected)].m_strText = m_wndLabelEdit->text();
    // Closed before arranging, so that FitLabelEditor would find no editor and return at once.
    CloseLabelEditor();
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
    return true;
}

void CCustomTabCtrl::CancelLabelEdit()
{
    if (IsIndex(m_nSelected))
        m_arrItems[static_cast<std::size_t>(m_nSelected)].m_strText = m_oldLabel;
    CloseLabelEditor();
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
}

void CCustomTabCtrl::CloseLabelEditor()
{
    QLineEdit* edit = m_wndLabelEdit;
    // Cleared before hide(), which can take the focus away: a FocusOut arriving now no longer
    // finds an edit to cancel.
    m_wndLabelEdit = nullptr;
    if (!edit)
        return;
    qApp->removeEventFilter(this);
    edit->removeEventFilter(this);
    disconnect(edit, nullptr, this, nullptr);
    // Deleted later: the editor may be inside its own event handling right now.
    edit->hide();
    edit->deleteLater();
}

bool CCustomTabCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (m_wndLabelEdit)
        return FilterWhileEditing(watched, event);
    return QWidget::eventFilter(watched, event);
}

// True swallows the event, false lets it go on to its receiver.
bool CCustomTabCtrl::FilterWhileEditing(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const bool inEditor = IsInside(widget, m_wndLabelEdit);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (widget != m_wndLabelEdit)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            CancelLabelEdit();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed even when the owner refuses the label, so it does nothing
            // further in the editor.
            CommitLabelEdit();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut:
        // Focus gone elsewhere (another window, the keyboard) ends editing as Escape does.
        if (widget == m_wndLabelEdit)
            CancelLabelEdit();
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses of the other buttons are swallowed everywhere while editing, inside the editor
        // too.
        if (mouse->button() != Qt::LeftButton)
            return true;
        if (inEditor)
            return false;
        if (widget == this) {
            // The position is relative to the receiving widget, here the strip itself, so
            // ItemFromPoint can take it as it is. A press on the edited tab is swallowed and
            // editing goes on; elsewhere on the strip the press passes only if the commit
            // succeeds.
            const QPoint point = mouse->position().toPoint();
            if (ItemFromPoint(point) == m_nSelected)
                return true;
            // Accepted: the click goes on to the strip.
            return !CommitLabelEdit();
        }
        // A click in any other window only ends editing.
        CommitLabelEdit();
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Keeps a release from reaching a widget whose press was swallowed. After a successful
        // commit the editor is gone, and the release no longer comes through here.
        return !inEditor;
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}
