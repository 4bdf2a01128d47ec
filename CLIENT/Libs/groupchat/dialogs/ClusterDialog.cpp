/*
 * Gives the group dialogs their shared life cycle, keys and layout, along with the text helpers
 * they use. A derived dialog makes its buttons with AddButton and then calls one of the stacking
 * methods, which places the body and the collected button row below the caption. Closing and
 * destruction both lead to Detach, which calls the derived OnDetach while m_manager is still set
 * and then clears it. From then on a null m_manager means that the dialog has finished with the
 * service. The text field keeps its own length limit and handles Enter before the dialog can.
 */
#include "ClusterDialog.h"

#include "ClusterRoutines.h"
#include "GbkText.h"
#include "GroupCode.h"
#include "HoverLabel.h"
#include "IClusterService.h"
#include "Prompter.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

CClusterDialog::CClusterDialog(IClusterService& manager, QWidget* parent)
    : CSkinDialog(parent, kCaption | kSysMenu), m_manager(&manager),
      m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this))
{
    // Closing deletes the object, so a dialog has to be created with new and not touched by its
    // owner after close.
    setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon = LoadClusterIcon();
    setWindowIcon(icon);
    SetCaptionIcon(icon.pixmap(16, 16));
    UseGroupCaptionButtons();
}

CClusterDialog::~CClusterDialog()
{
    Detach();
}

void CClusterDialog::Detach()
{
    // The null pointer is the mark that makes a second call harmless: a close detaches first, and
    // the destructors then return here. It is cleared only after OnDetach, because the overrides
    // still use m_manager.
    if (!m_manager)
        return;
    OnDetach();
    m_manager = nullptr;
}

void CClusterDialog::CancelRequest(char* tid)
{
    // An empty tid means no request is pending. It is emptied in either case, so the same request
    // isn't cancelled twice.
    if (m_manager && tid[0] != '\0')
        m_manager->RemovePendingRequest(tid);
    tid[0] = '\0';
}

QPushButton* CClusterDialog::AddButton(const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    m_buttonRow.append(button);
    return button;
}

namespace {

QHBoxLayout* ButtonRow(const QList<QPushButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace

void CClusterDialog::StackLayout(QLayout* top, QWidget* body, const QString& bodyLabel)
{
    // Buttons added after this call would be missing from the window, since the row is built from
    // m_buttonRow as it stands now.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, CaptionHeight() + 8, 10, 10);
    if (top)
        layout->addLayout(top);
    if (!bodyLabel.isEmpty())
        layout->addWidget(new QLabel(bodyLabel, this));
    layout->addWidget(body, 1);
    layout->addLayout(ButtonRow(m_buttonRow));
}

void CClusterDialog::StackBesidePicture(QLayout* body, const QPixmap& picture)
{
    auto* row = new QHBoxLayout;
    // Leaves an empty strip for the picture plus a gap of 16: a picture 100 wide moves the body
    // 116 to the right, and a null picture moves it not at all.
    row->addSpacing(picture.isNull() ? 0 : picture.width() + 16);
    row->addLayout(body, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, CaptionHeight() + 8, 10, 10);
    layout->addLayout(row, 1);
    layout->addLayout(ButtonRow(m_buttonRow));
}

void CClusterDialog::AddIdRow(QGridLayout& grid, int row, const QString& label, QWidget* field, QWidget* link)
{
    grid.addWidget(new QLabel(label, this), row, 0);
    grid.addWidget(field, row, 1);
    if (link)
        grid.addWidget(link, row, 2);
}

void CClusterDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (ClosesOnEscape())
            close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        OnEnter();
        return;
    default:
        CSkinDialog::keyPressEvent(event);
    }
}

void CClusterDialog::closeEvent(QCloseEvent* event)
{
    // A refused close must leave the dialog attached, so the question comes before Detach.
    if (!MayClose()) {
        event->ignore();
        return;
    }
    Detach();
    CSkinDialog::closeEvent(event);
}

CClusterTextEdit::CClusterTextEdit(int limit, QWidget* parent) : QPlainTextEdit(parent), m_limit(limit)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &CClusterTextEdit::KeepWithinLimit);
}

void CClusterTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Enter and the other keys get the editor's normal handling. Plain Enter is taken over
    // below and adds its line break at the end, wherever the cursor was.
    if (!enter || (event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Accepted even when read-only, or the key could travel on to the dialog and set off OnEnter.
    event->accept();
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    insertPlainText(QStringLiteral("\n"));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + verticalScrollBar()->singleStep());
    document()->setModified(false);
}

void CClusterTextEdit::KeepWithinLimit()
{
    const QString text = toPlainText();
    if (text.size() <= m_limit)
        return;
    // setPlainText would emit textChanged and call this slot again. With a limit of 301, a paste
    // that makes the text 400 long keeps the first 301 and leaves the cursor at the end.
    const QSignalBlocker blocker(this);
    setPlainText(text.left(m_limit));
    moveCursor(QTextCursor::End);
}

QString GroupCodeText(std::uint32_t majorid, std::uint32_t minorid)
{
    char code[32] = {};
    FormatGroupCode(majorid, static_cast<int>(minorid), code, sizeof code);
    return QString::fromLatin1(code);
}

void ReadFieldGbk(const QString& text, char* out, std::size_t size)
{
    GbkSafeCopy(out, size, QStringToGbk(text));
}

void SetUpClusterHoverLabel(CHoverLabel& label)
{
    label.SetTextColor(MakeColorRef(0, 0, 0));
    label.SetUnderline(true, MakeColorRef(0, 0, 255));
    label.SetAltColor(MakeColorRef(214, 211, 206));
    label.SetBitmap(5053);
    // The label ends its text in "..." when it is cut; room for the picture and the whole text.
    label.setMinimumWidth(label.fontMetrics().horizontalAdvance(label.text()) + 28);
}

void MakeDigitsOnly(QLineEdit& edit, int limit)
{
    edit.setMaxLength(limit);
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &edit));
}

int ClusterBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    return Prompter().MessageBox(owner, text, caption, type);
}

QPixmap ClusterSidePicture()
{
    return QPixmap(QStringLiteral(":/groupchat/ClusterSide.bmp"));
}

QString ClusterRequestMessage(const char* format, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                              const std::string& text)
{
    // The uid goes in first, then the group number and the text in one call. A "%1" typed by the
    // user is therefore left as it is and not taken for a placeholder.
    return QString::fromUtf8(format).arg(uid).arg(GroupCodeText(majorid, minorid), GbkToQString(text)).left(600);
}

QLineEdit* ReadOnlyField(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}
