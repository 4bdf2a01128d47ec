/*
 * Keeps chat text in a QTextEdit document, converting between GBK with CRLF breaks outside and
 * Unicode with single line feeds inside. Typed keys and input method commits pass a budget check
 * measured on the escaped text, then set m_typed so that the next textChanged puts the text back
 * into the default format. Program text goes through InsertText within a NoUndoStep scope;
 * appending also trims a long history from its start and shifts the stored links to match.
 * Shortcuts and menu choices meet in OnCommand.
 */
#include "ChatRichEd.h"

#include "ChatDocumentObjects.h"
#include "ChatRichEdText.h"
#include "ChatLink.h"
#include "ChatMarkup.h"
#include "ChatPictureHelpers.h"
#include "GbkText.h"
#include "Prompter.h"
#include "VorparaBinding.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

using chatdoc::NoUndoStep;

namespace {

// What one byte adds to the escaped length in TrimToBudget: "a<b" costs 1 + 4 + 1 = 6.
std::size_t EscapedCost(char c)
{
    switch (c) {
    case '<':
    case '>':
    case '\n':
        return 4;
    case '&':
        return 5;
    case ' ':
        return 6;
    default:
        return 1;
    }
}

bool IsLeadByte(char c)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and fail the range
    // test. GBK two-byte characters start with 0x81 to 0xFE.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x81 && u <= 0xFE;
}

bool IsEditingSequence(const QKeyEvent* event)
{
    // Catches editing keys whose event carries no text, such as Shift+Insert for paste, which the
    // text test in keyPressEvent would let through.
    static const QKeySequence::StandardKey kEditing[] = {
        QKeySequence::Redo, QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator, QKeySequence::Paste,
        QKeySequence::Cut, QKeySequence::Undo};
    return std::any_of(std::begin(kEditing), std::end(kEditing),
                       [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

} // namespace

namespace chatdoc {

QString ToDocumentText(std::string_view gbk)
{
    QString text = GbkToQString(gbk);
    // Pairs go first; replacing lone carriage returns before them would turn one CRLF into two
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::string ToChatText(QString text)
{
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char(kPicturePlaceholder));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // All breaks are reduced to a line feed before the expansion, otherwise an existing CRLF would
    // come out as CR CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QStringToGbk(text);
}

} // namespace chatdoc

std::string GetModuleFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QStringToGbk(folder);
}

CChatRichEd::CChatRichEd(QWidget* parent)
    : QTextEdit(parent),
      m_defaultFormat(StandardFormat()),
      m_registration(*this, *this),
      m_pictureFolder(GetModuleFolder()),
      m_urlOpener(&DesktopUrlOpener()),
      m_objects(new ChatDocumentObjects(*this))
{
    setAcceptRichText(false);
    document()->setDefaultFont(m_defaultFormat.font());
    setCurrentCharFormat(m_defaultFormat);
    // Without tracking, move events arrive only while a button is held, and links could not react
    // to hovering.
    viewport()->setMouseTracking(true);
    connect(this, &QTextEdit::textChanged, this, &CChatRichEd::OnTextChanged);
}

CChatRichEd::~CChatRichEd()
{
    // Runs while the editor and its document still exist; m_objects itself, being a child, is
    // deleted later by the QObject destructor.
    m_objects->ReleaseAll();
}

QTextCharFormat CChatRichEd::StandardFormat()
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QColor(Qt::black));
    return format;
}

QTextCharFormat CChatRichEd::LinkFormat() const
{
    QTextCharFormat format = m_defaultFormat;
    format.setForeground(QColor(0x0A, 0x0A, 0xFA));
    return format;
}

// Leaves Qt's own read-only state alone: m_displayOnly filters keys and input method text, while
// BuildContextMenu goes by isReadOnly().
void CChatRichEd::SetDisplayOnly(int flag)
{
    m_displayOnly = flag != 0;
    // A history view only ever grows by what the program appends, so there is nothing to undo.
    document()->setUndoRedoEnabled(!m_displayOnly);
}

void CChatRichEd::SetDefaultFormat(const QTextCharFormat& format)
{
    m_defaultFormat = format;
    ApplyFormatToText(format);
    document()->setDefaultFont(format.font());
    setCurrentCharFormat(format);
}

void CChatRichEd::SetUrlOpener(ChatUrlOpener* opener)
{
    m_urlOpener = opener ? opener : &DesktopUrlOpener();
}

void CChatRichEd::ClearContent()
{
    clear();
    // The text goes first, so no object is released while the document still refers to it.
    m_objects->ReleaseAll();
    m_pictures.clear();
    m_links.clear();
    m_hoveredLink = -1;
    m_pressedLink = -1;
    setCurrentCharFormat(m_defaultFormat);
}

void CChatRichEd::InsertText(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format, bool linkLook)
{
    cursor.insertText(chatdoc::ToDocumentText(text), linkLook ? LinkFormat() : format);
}

void CChatRichEd::AppendText(std::string_view text, const QTextCharFormat& format, bool linkLook)
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // characterCount() includes the document's closing paragraph separator, hence the 1 taken off.
    // The length is read before the insertion, so the new text does not count towards the trim
    // limit.
    const int before = document()->characterCount() - 1;
    {
        NoUndoStep noUndo(document());
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        InsertText(cursor, text, format, linkLook);
        // With 125001 characters present, the first 50000 go and 75001 plus the new text stay.
        // Trimming in large blocks keeps this costly step rare. Link positions must be shifted in
        // the same step, or they would point at the wrong text.
        if (before > kTrimAbove) {
            cursor.setPosition(0);
            cursor.setPosition(kTrimCount, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            DropTrimmedStart(kTrimCount);
            m_trimmed += kTrimCount;
        }
    }
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
    // The QPointer turns null if the focused widget was destroyed meanwhile, so focus is never
    // given to a dead widget.
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus();
}

void CChatRichEd::InsertTextAtCaret(std::string_view text, const QTextCharFormat& format, bool linkLook)
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // A copy of the caret's cursor: inserting through it replaces the selection, and setTextCursor
    // then puts the caret behind the new text.
    QTextCursor cursor = textCursor();
    {
        NoUndoStep noUndo(document());
        InsertText(cursor, text, format, linkLook);
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus();
}

void CChatRichEd::DropTrimmedStart(int removed)
{
    // Link positions follow the text that moved up; links in the removed part are gone.
    std::vector<ChatItemRecord> kept;
    for (ChatItemRecord link : m_links) {
        // With 50000 removed, a link at 49990 to 50010 becomes -10 to 10 and is kept as 0 to 10;
        // one that ended at 50000 gets end 0 and is dropped.
        link.start -= removed;
        link.end -= removed;
        if (link.end <= 0)
            continue;
        link.start = std::max(link.start, 0);
        kept.push_back(std::move(link));
    }
    m_links.swap(kept);
    // Both are indexes into m_links, whose entries may just have moved.
    m_hoveredLink = -1;
    m_pressedLink = -1;
    m_objects->ReleaseUnused();
}

int CChatRichEd::GetTextMarkupLength(std::string_view text)
{
    // Skips escaping long texts, so their result is the raw byte count, capped to fit an int.
    if (text.size() >= kMeasureLimit)
        return static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
    return static_cast<int>(EscapeChatText(text).size());
}

int CChatRichEd::GetMarkupLength() const
{
    return GetTextMarkupLength(GetMessageText());
}

std::string CChatRichEd::TrimToBudget(std::string_view text, int budget)
{
    if (budget <= 0)
        return {};
    if (GetTextMarkupLength(text) <= budget)
        return std::string(text);

    const std::size_t cut = std::min(static_cast<std::size_t>(budget), text.size());
    const std::size_t limit = GbkSafeLength(text.data(), text.size(), cut - 1);
    // Whole characters only, and no more than the escaped text can hold within the budget.
    std::size_t kept = 0;
    std::size_t escaped = 0;
    // With budget 10, "ab<<<<" would escape to 18. The loop takes a and b for 1 each and two
    // brackets for 4 each, reaching 10; a third would make 14, so "ab<<" is kept.
    while (kept < limit) {
        const std::size_t step = IsLeadByte(text[kept]) ? 2 : 1;
        const std::size_t cost = step == 2 ? 2 : EscapedCost(text[kept]);
        if (kept + step > limit || escaped + cost > static_cast<std::size_t>(budget))
            break;
        kept += step;
        escaped += cost;
    }
    // No piece of an emoticon code may stay at the end.
    for (std::size_t i = kept >= 3 ? kept - 3 : 0; i < kept; ++i) {
        // A slash among the last three bytes ends the text, whether or not a code follows it:
        // "hi/ab" becomes "hi". A GBK trail byte is 0x40 or higher, so a slash found here is never
        // half of a character.
        if (text[i] == '/') {
            kept = i;
            break;
        }
    }
    return std::string(text.substr(0, kept));
}

bool CChatRichEd::BudgetReached() const
{
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    // Typing replaces the selection, so its characters are taken off first: a box at 500 of 500
    // with 10 selected counts as 490 and accepts a key.
    return GetMarkupLength() - selected >= m_budget;
}

bool CChatRichEd::IsTextAdding(const QKeyEvent* event) const
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return true;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const char16_t c = text.at(0).unicode();
    // Tab counts as text; other control characters and Delete (0x7F) do not, so Backspace works in
    // a full box.
    return c == u'\t' || (c >= 0x20 && c != 0x7F);
}

void CChatRichEd::keyPressEvent(QKeyEvent* event)
{
    m_typed = false;
    // Handled before the display-only test so that copy and select all still work in a history
    // view.
    if (event->modifiers() & Qt::ControlModifier) {
        static const std::pair<int, int> kShortcuts[] = {{Qt::Key_A, kCmdSelectAll},
                                                         {Qt::Key_C, kCmdCopy},
                                                         {Qt::Key_V, kCmdPaste},
                                                         {Qt::Key_X, kCmdCut},
                                                         {Qt::Key_Z, kCmdUndo}};
        for (const auto& [key, command] : kShortcuts) {
            if (event->key() == key) {
                event->accept();
                OnCommand(command);
                return;
            }
        }
    }
    if (m_displayOnly) {
        // Swallows whatever could change the text; keys such as the arrows and Page Up fall
        // through to the base class.
        if (!event->text().isEmpty() || IsEditingSequence(event)) {
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // Removing text is always allowed, so a full box can still be emptied.
        if (IsTextAdding(event) && BudgetReached()) {
            // Return counts as adding text even when its event has none, so at least 1 is
            // reported.
            emit TextRefused(static_cast<int>(std::max<qsizetype>(event->text().size(), 1)));
            event->accept();
            return;
        }
        const QString text = event->text();
        // Codes up to 26 are control characters such as Backspace (8), Tab (9) and Return (13);
        // they do not trigger the reformatting in OnTextChanged.
        m_typed = !text.isEmpty() && text.at(0).unicode() > 26;
    }
    QTextEdit::keyPressEvent(event);
}

void CChatRichEd::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().isEmpty()) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    if (m_displayOnly || BudgetReached()) {
        // The base class still gets the composition state, so the preedit display stays right
        // while the committed text is left out.
        QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
        QTextEdit::inputMethodEvent(&withoutCommit);
        event->accept();
        return;
    }
    m_typed = true;
    QTextEdit::inputMethodEvent(event);
}

void CChatRichEd::ApplyFormatToText(const QTextCharFormat& format)
{
    // Pictures keep their own format; every run of text gets the given one.
    std::vector<std::pair<int, int>> runs;
    // Ranges are collected before any change, because setting formats can merge or split the
    // fragments being walked. Formatting keeps the text length, so the positions stay valid.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().objectType() == QTextFormat::NoObject)
                runs.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    m_applyingFormat = true;
    QTextCursor cursor(document());
    // Joins the formatting to the edit before it, so one undo takes back both the typed character
    // and its reformatting.
    cursor.joinPreviousEditBlock();
    for (const auto& [from, to] : runs) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
    // Cleared only after endEditBlock, which is when the batched change is signalled; earlier,
    // OnTextChanged could run again from within this method.
    m_applyingFormat = false;
}

void CChatRichEd::OnTextChanged()
{
    if (m_applyingFormat || m_displayOnly || !m_typed)
        return;
    // One key press or commit pays for one reformatting; changes made by the program leave the
    // flag unset and keep their own formats.
    m_typed = false;
    ApplyFormatToText(m_defaultFormat);
    setCurrentCharFormat(m_defaultFormat);
}

std::unique_ptr<QMenu> CChatRichEd::BuildContextMenu(const QPoint& pos)
{
    auto menu = std::make_unique<QMenu>();
    auto add = [&menu](const QString& text, int command, bool enabled = true) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
    };

    if (isReadOnly()) {
        if (const int picture = PictureAt(pos)) {
            // Kept in a member because OnCommand receives only the command number, after the menu
            // has closed.
            m_contextPictureId = picture;
            add(QStringLiteral("图片另存为"), kCmdSavePicture);
            if (m_offerAddFace)
                add(QStringLiteral("添加到自定义表情"), kCmdAddCustomFace);
            menu->addSeparator();
            add(QStringLiteral("复制"), kCmdCopy);
            add(QStringLiteral("全部选择"), kCmdSelectAll);
            if (m_showClear)
                add(QStringLiteral("清除"), kCmdClear);
            return menu;
        }
        add(QStringLiteral("复制"), kCmdCopy);
        add(QStringLiteral("全部选择"), kCmdSelectAll);
        if (m_showClear)
            add(QStringLiteral("清除"), kCmdClear);
        return menu;
    }

    const bool selection = textCursor().hasSelection();
    add(QStringLiteral("撤消"), kCmdUndo, document()->isUndoAvailable());
    menu->addSeparator();
    add(QStringLiteral("剪切"), kCmdCut, selection);
    add(QStringLiteral("复制"), kCmdCopy, selection);
    add(QStringLiteral("粘贴"), kCmdPaste, canPaste());
    add(QStringLiteral("清除"), kCmdClear, selection);
    menu->addSeparator();
    add(QStringLiteral("全部选择"), kCmdSelectAll);
    return menu;
}

void CChatRichEd::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus();
    const std::unique_ptr<QMenu> menu = BuildContextMenu(event->pos());
    // exec() blocks until the menu closes and gives null when nothing was chosen.
    if (QAction* chosen = menu->exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

void CChatRichEd::OnCommand(int id)
{
    switch (id) {
    case kCmdUndo:
        undo();
        break;
    case kCmdCut:
        OnCut();
        break;
    case kCmdCopy:
        OnCopy();
        break;
    case kCmdPaste:
        OnPaste();
        break;
    case kCmdClear:
        ClearContent();
        break;
    case kCmdSelectAll:
        selectAll();
        break;
    case kCmdFont:
        ChooseFont();
        break;
    case kCmdSavePicture:
        SaveContextPicture();
        break;
    case kCmdAddCustomFace:
        AddContextPictureToFaces();
        break;
    default:
        qWarning() << "unknown chat text command" << id;
        break;
    }
}

void CChatRichEd::ChooseFont()
{
    const QTextCursor cursor = textCursor();
    // The selection only supplies the font and colour the dialog starts from; the choice is
    // applied to all text through SetDefaultFormat.
    QTextCharFormat format = cursor.hasSelection() ? cursor.charFormat() : m_defaultFormat;
    PromptFont font{format.font(), format.foreground().color()};
    if (!Prompter().ChooseFont(this, font))
        return;
    format.setFont(font.font);
    format.setForeground(font.color);
    SetDefaultFormat(format);
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
}

void CChatRichEd::SaveContextPicture()
{
    // Looked up by id at the time of use, since ClearContent may have removed the record since the
    // menu was built.
    const ChatPictureRecord* record = FindPictureRecord(m_contextPictureId);
    if (!record)
        return;
    char name[40];
    MakeGuidFileName(name, sizeof name);
    std::string chosen;
    SavePictureAsDialog(this, record->path, &chosen, name);
}

void CChatRichEd::AddContextPictureToFaces()
{
    const ChatPictureRecord* record = FindPictureRecord(m_contextPictureId);
    if (!record)
        return;
    // A function set through SetAddCustomFace takes precedence; the library is asked for only
    // without one.
    PFN_AddCustomFace add = m_pfnAddCustomFace;
    if (!add) {
        CVorparaLibrary* library = ParaLibrary();
        add = library ? library->pfnAddCustomFace : nullptr;
    }
    if (!add) {
        qWarning() << "the custom emoticons cannot be reached; the picture was not added";
        return;
    }
    add(GetSafeHwnd(), m_ownerUid, record->path.c_str());
}

int CChatRichEd::CharAt(const QPoint& pos) const
{
    // hitTest expects document coordinates, so the scroll offsets are added to the viewport
    // position.
    const QPointF point(pos.x() + horizontalScrollBar()->value(), pos.y() + verticalScrollBar()->value());
    int position = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    if (position < 0)
        return -1;
    QTextCursor cursor(document());
    cursor.setPosition(position);
    // The hit gives the nearest caret place: left of it lies the character before.
    if (pos.x() < cursorRect(cursor).x() && position > 0)
        --position;
    return position;
}

void CChatRichEd::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Each event moves one line step, however large its delta.
    verticalScrollBar()->triggerAction(delta <= 0 ? QAbstractSlider::SliderSingleStepAdd
                                                  : QAbstractSlider::SliderSingleStepSub);
    event->accept();
}

void CChatRichEd::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width rewraps the lines and can push the caret out of view; after an append the caret
    // is at the end, so the newest text stays visible.
    ensureCursorVisible();
}
