/*
 * Runs a text box whose typed and pasted text takes one input format. Key presses and input
 * methods set m_typing; OnTextChanged reads and clears it to tell typing from a paste or a program
 * change, which makes it reformat the whole text before it marks links. m_applying is set while
 * the control changes formats itself, so the textChanged signals this raises are ignored. The
 * context menu stores command numbers in its actions and passes the chosen one to OnCommand.
 */
#include "MenuRichEditCtrl.h"

#include "Prompter.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace {

bool IsPasteKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier);
}

} // namespace

CMenuRichEditCtrl::CMenuRichEditCtrl(QWidget* parent)
    : QTextEdit(parent)
{
    SetReadOnly(true);
    connect(this, &QTextEdit::textChanged, this, &CMenuRichEditCtrl::OnTextChanged);
}

CMenuRichEditCtrl::~CMenuRichEditCtrl() = default;

void CMenuRichEditCtrl::SetReadOnly(bool on)
{
    m_bReadOnly = on;
    // The widget's own read-only mode also refuses deleting keys, drops and input methods.
    setReadOnly(on);
    // Keeps selecting, and so copying, possible with mouse and keyboard. Leaving read-only needs
    // no counterpart, as setReadOnly(false) restores the editing flags itself.
    if (on)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CMenuRichEditCtrl::SetAutoURLDetect(bool on)
{
    m_autoUrl = on;
    MarkLinks();
}

void CMenuRichEditCtrl::keyPressEvent(QKeyEvent* event)
{
    // Set before the base class handles the key, because textChanged fires inside that call.
    // Ctrl+V takes it back, so that a paste counts as foreign text and gets reformatted.
    m_typing = true;
    if (IsPasteKey(event) && !m_bReadOnly)
        m_typing = false;
    const bool typesText = !m_bReadOnly && !event->text().isEmpty() && event->text().at(0).isPrint();
    if (typesText)
        setCurrentCharFormat(m_cfInput);
    QTextEdit::keyPressEvent(event);
    // After the insertion the caret takes its format from the neighbouring text, which MarkLinks
    // may just have made a link; this puts the input format back.
    if (typesText)
        setCurrentCharFormat(m_cfInput);
}

void CMenuRichEditCtrl::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_bReadOnly) {
        // Composition may show, but nothing is committed into the text.
        QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
        QTextEdit::inputMethodEvent(&withoutCommit);
        event->accept();
        return;
    }
    m_typing = true;
    if (!event->commitString().isEmpty())
        setCurrentCharFormat(m_cfInput);
    QTextEdit::inputMethodEvent(event);
}

void CMenuRichEditCtrl::OnTextChanged()
{
    // Format changes raise textChanged too, so without m_applying the two formatting steps would
    // call themselves again. Text put into a read-only view keeps the formats it came with.
    if (m_applying || m_bReadOnly)
        return;
    // A change that did not come from the keyboard (a paste, the program) reformats the whole text.
    if (!m_typing)
        ApplyInputFormatToAll();
    m_typing = false;
    MarkLinks();
}

void CMenuRichEditCtrl::ApplyInputFormatToAll()
{
    m_applying = true;
    const int end = textCursor().selectionEnd();
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.setCharFormat(m_cfInput);
    QTextCursor caret(document());
    // characterCount() includes the closing paragraph mark, so the last caret position is one
    // less: 0 in an empty document. A selection collapses to its end.
    caret.setPosition(std::min(end, document()->characterCount() - 1));
    setTextCursor(caret);
    setCurrentCharFormat(m_cfInput);
    m_applying = false;
}

void CMenuRichEditCtrl::MarkLinks()
{
    // Turning detection off only stops new marking; links already in the text stay.
    if (!m_autoUrl)
        return;
    static const QRegularExpression kAddress(
        QStringLiteral(R"((?:https?://|ftp://|mailto:|www\.)[^\s<>"]+)"), QRegularExpression::CaseInsensitiveOption);
    m_applying = true;
    const QTextCursor keep = textCursor();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QRegularExpressionMatchIterator it = kAddress.globalMatch(block.text());
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            QTextCursor link(document());
            // Match offsets count from the start of the block: in a block at position 10, a match
            // from 4 to 19 selects 14 to 29. Merging leaves the font's family and size as they
            // were.
            link.setPosition(block.position() + static_cast<int>(match.capturedStart()));
            link.setPosition(block.position() + static_cast<int>(match.capturedEnd()), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorHref(match.captured());
            format.setFontUnderline(true);
            format.setForeground(QColor(0, 0, 255));
            link.mergeCharFormat(format);
        }
    }
    setTextCursor(keep);
    m_applying = false;
}

void CMenuRichEditCtrl::mousePressEvent(QMouseEvent* event)
{
    // A press on a link is swallowed: it neither opens the link nor starts a selection.
    if (event->button() == Qt::LeftButton && !anchorAt(event->position().toPoint()).isEmpty()) {
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

std::unique_ptr<QMenu> CMenuRichEditCtrl::BuildContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    auto add = [&menu](const QString& text, int command, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
    };
    const bool selection = textCursor().hasSelection();
    const bool editable = !m_bReadOnly;
    add(QStringLiteral("&撤消"), kCmdUndo, editable && document()->isUndoAvailable());
    menu->addSeparator();
    add(QStringLiteral("剪切"), kCmdCut, editable && selection);
    add(QStringLiteral("复制"), kCmdCopy, selection);
    add(QStringLiteral("粘贴"), kCmdPaste, editable && canPaste());
    add(QStringLiteral("清除"), kCmdClear, editable && selection);
    menu->addSeparator();
    add(QStringLiteral("全选"), kCmdSelectAll, true);
    return menu;
}

void CMenuRichEditCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus();
    const std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (QAction* chosen = menu->exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

void CMenuRichEditCtrl::OnCommand(int id)
{
    // Copy and select all change no text, so they are served before the read-only check that
    // guards the rest.
    switch (id) {
    case kCmdCopy:
        copy();
        return;
    case kCmdSelectAll:
        selectAll();
        return;
    default:
        break;
    }
    if (m_bReadOnly)
        return;
    switch (id) {
    case kCmdUndo:
        undo();
        break;
    case kCmdCut:
        cut();
        break;
    case kCmdPaste:
        // A key that changed nothing, such as an arrow, leaves m_typing set; cleared here, the
        // paste is reformatted.
        m_typing = false;
        paste();
        break;
    case kCmdClear:
        textCursor().removeSelectedText();
        break;
    case kCmdFont:
        ChooseFont();
        break;
    default:
        break;
    }
}

void CMenuRichEditCtrl::ChooseFont()
{
    QTextCursor cursor = textCursor();
    const bool selection = cursor.hasSelection();
    // Text without a colour of its own offers black in the dialog, the colour of a default brush.
    QTextCharFormat format = selection ? cursor.charFormat() : currentCharFormat();
    PromptFont font{format.font(), format.foreground().color()};
    if (!Prompter().ChooseFont(this, font))
        return;
    QTextCharFormat chosen;
    chosen.setFont(font.font);
    chosen.setForeground(font.color);
    // A format change is not typing, but it must not pull the text back to the input format.
    m_applying = true;
    if (selection)
        cursor.mergeCharFormat(chosen);
    else
        mergeCurrentCharFormat(chosen);
    m_applying = false;
}
