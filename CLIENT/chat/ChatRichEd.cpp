#include "ChatRichEd.h"

#include "ChatDocumentObjects.h"
#include "ChatLink.h"
#include "ChatMarkup.h"
#include "ChatPictureHelpers.h"
#include "GbkText.h"
#include "Prompter.h"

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

namespace {

constexpr int kPictureIdProperty = QTextFormat::UserProperty + 1;
// A picture reads back as this one byte, so its position in the text stays one character.
constexpr char kPicturePlaceholder = '?';

// Leaves the document's undo history alone while a change is made that the user did not type.
class NoUndoStep {
public:
    explicit NoUndoStep(QTextDocument* document) : m_document(document), m_was(document->isUndoRedoEnabled())
    {
        m_document->setUndoRedoEnabled(false);
    }
    ~NoUndoStep() { m_document->setUndoRedoEnabled(m_was); }
    NoUndoStep(const NoUndoStep&) = delete;
    NoUndoStep& operator=(const NoUndoStep&) = delete;

private:
    QTextDocument* m_document;
    bool m_was;
};

// Chat texts arrive with "\r\n" or "\n" line breaks; the document keeps one paragraph break for either.
QString ToDocumentText(std::string_view gbk)
{
    QString text = GbkToQString(gbk);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::string ToChatText(QString text)
{
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char(kPicturePlaceholder));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QStringToGbk(text);
}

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
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x81 && u <= 0xFE;
}

int PictureIdOf(const QTextCharFormat& format)
{
    return format.objectType() == ChatDocumentObjects::kObjectType ? format.property(kPictureIdProperty).toInt() : 0;
}

bool IsEditingSequence(const QKeyEvent* event)
{
    static const QKeySequence::StandardKey kEditing[] = {
        QKeySequence::Redo, QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator, QKeySequence::Paste,
        QKeySequence::Cut, QKeySequence::Undo};
    return std::any_of(std::begin(kEditing), std::end(kEditing),
                       [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

} // namespace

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
      m_pictureFolder(GetModuleFolder()),
      m_urlOpener(&DesktopUrlOpener()),
      m_objects(new ChatDocumentObjects(*this))
{
    setAcceptRichText(false);
    document()->setDefaultFont(m_defaultFormat.font());
    setCurrentCharFormat(m_defaultFormat);
    viewport()->setMouseTracking(true);
    connect(this, &QTextEdit::textChanged, this, &CChatRichEd::OnTextChanged);
}

CChatRichEd::~CChatRichEd()
{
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
    m_objects->ReleaseAll();
    m_pictures.clear();
    m_links.clear();
    m_hoveredLink = -1;
    m_pressedLink = -1;
    setCurrentCharFormat(m_defaultFormat);
}

void CChatRichEd::InsertText(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format, bool linkLook)
{
    cursor.insertText(ToDocumentText(text), linkLook ? LinkFormat() : format);
}

void CChatRichEd::AppendText(std::string_view text, const QTextCharFormat& format, bool linkLook)
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int before = document()->characterCount() - 1;
    {
        NoUndoStep noUndo(document());
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        InsertText(cursor, text, format, linkLook);
        if (before > kTrimAbove) {
            cursor.setPosition(0);
            cursor.setPosition(kTrimCount, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            DropTrimmedStart(kTrimCount);
        }
    }
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus();
}

void CChatRichEd::InsertTextAtCaret(std::string_view text, const QTextCharFormat& format, bool linkLook)
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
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
        link.start -= removed;
        link.end -= removed;
        if (link.end <= 0)
            continue;
        link.start = std::max(link.start, 0);
        kept.push_back(std::move(link));
    }
    m_links.swap(kept);
    m_hoveredLink = -1;
    m_pressedLink = -1;
    m_objects->ReleaseUnused();
}

int CChatRichEd::AppendLink(std::string_view shown, std::string_view target, const QTextCharFormat& format,
                            bool oneShot)
{
    const int length = static_cast<int>(ToDocumentText(shown).size());
    AppendText(shown, format, true);
    ChatItemRecord link;
    link.target = std::string(target);
    link.end = document()->characterCount() - 1;
    link.start = std::max(link.end - length, 0);
    link.oneShot = oneShot;
    link.usedColour = format.foreground().color();
    m_links.push_back(std::move(link));
    return static_cast<int>(m_links.size());
}

int CChatRichEd::InsertPicture(std::string_view path)
{
    if (path.size() >= ChatPictureRecord::kPathSize) {
        qWarning() << "picture path too long:" << GbkToQString(path);
        return 0;
    }
    const QString file = GbkToQString(path);
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull() || image.width() == 0) {
        qWarning() << "cannot load picture" << file << reader.errorString();
        return 0;
    }
    QTextCharFormat format;
    const HRESULT hr = m_objects->Create(file, &format);
    if (FAILED(hr)) {
        qWarning() << "cannot make the picture object for" << file << ComErrorText(hr);
        Prompter().MessageBox(this, ComErrorText(hr), QStringLiteral("Vorlan"), MB_OK | MB_ICONERROR);
        return 0;
    }
    const int id = m_nextPictureId++;
    format.setProperty(kPictureIdProperty, id);
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    setTextCursor(cursor);
    ensureCursorVisible();

    auto record = std::make_unique<ChatPictureRecord>();
    record->id = id;
    record->path = std::string(path);
    record->width = image.width();
    record->height = image.height();
    m_pictures.push_back(std::move(record));
    return id;
}

const ChatPictureRecord* CChatRichEd::FindPictureRecord(int id) const
{
    for (const auto& record : m_pictures) {
        if (record->id == id)
            return record.get();
    }
    return nullptr;
}

int CChatRichEd::CountPictures() const
{
    int count = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (PictureIdOf(it.fragment().charFormat()) >= kFirstPictureId)
                count += it.fragment().length();
        }
    }
    return count;
}

std::string CChatRichEd::GetMessageText() const
{
    return ToChatText(toPlainText());
}

int CChatRichEd::GetTextMarkupLength(std::string_view text)
{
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
    return c == u'\t' || (c >= 0x20 && c != 0x7F);
}

void CChatRichEd::keyPressEvent(QKeyEvent* event)
{
    m_typed = false;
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
            event->accept();
            return;
        }
        const QString text = event->text();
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
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().objectType() == QTextFormat::NoObject)
                runs.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    m_applyingFormat = true;
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    for (const auto& [from, to] : runs) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
    m_applyingFormat = false;
}

void CChatRichEd::OnTextChanged()
{
    if (m_applyingFormat || m_displayOnly || !m_typed)
        return;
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
            m_contextPictureId = picture;
            add(QStringLiteral("图片另存为"), kCmdSavePicture);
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
        if (!m_displayOnly && textCursor().hasSelection()) {
            DoCopy();
            textCursor().removeSelectedText();
        }
        break;
    case kCmdCopy:
        DoCopy();
        break;
    case kCmdPaste:
        if (!m_displayOnly)
            DoPaste();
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
    default:
        qWarning() << "unknown chat text command" << id;
        break;
    }
}

QMimeData* CChatRichEd::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(GbkToUtf8(ToChatText(textCursor().selection().toPlainText()))));
    return data;
}

bool CChatRichEd::canInsertFromMimeData(const QMimeData* source) const
{
    return !m_displayOnly && source && source->hasText();
}

void CChatRichEd::insertFromMimeData(const QMimeData* source)
{
    if (m_displayOnly || isReadOnly() || !source || !source->hasText())
        return;
    PastePlainText(source->text());
}

void CChatRichEd::DoCopy()
{
    if (!textCursor().hasSelection())
        return;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void CChatRichEd::DoPaste()
{
    insertFromMimeData(QApplication::clipboard()->mimeData());
}

void CChatRichEd::PastePlainText(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);

    const int content = GetMarkupLength();
    if (content >= m_budget)
        return;
    std::string gbk = ToChatText(text);
    if (content + GetTextMarkupLength(gbk) > m_budget)
        gbk = TrimToBudget(gbk, m_budget - content);
    InsertTextAtCaret(gbk, m_defaultFormat);
    ApplyFormatToText(m_defaultFormat);
}

void CChatRichEd::ChooseFont()
{
    const QTextCursor cursor = textCursor();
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
    const ChatPictureRecord* record = FindPictureRecord(m_contextPictureId);
    if (!record)
        return;
    char name[40];
    MakeGuidFileName(name, sizeof name);
    std::string chosen;
    SavePictureAsDialog(this, record->path, &chosen, name);
}

int CChatRichEd::CharAt(const QPoint& pos) const
{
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

int CChatRichEd::LinkAt(const QPoint& pos) const
{
    const int position = CharAt(pos);
    if (position < 0)
        return -1;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].start <= position && position < m_links[i].end)
            return static_cast<int>(i);
    }
    return -1;
}

int CChatRichEd::PictureAt(const QPoint& pos) const
{
    const int position = CharAt(pos);
    if (position < 0 || position + 1 > document()->characterCount() - 1)
        return 0;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    const int id = PictureIdOf(cursor.charFormat());
    return (id >= kFirstPictureId && FindPictureRecord(id)) ? id : 0;
}

void CChatRichEd::UpdateCursorShape()
{
    viewport()->setCursor(m_hoveredLink >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void CChatRichEd::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        return;
    m_hoveredLink = LinkAt(event->pos());
    UpdateCursorShape();
}

void CChatRichEd::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
    m_pressedLink = event->button() == Qt::LeftButton ? LinkAt(event->pos()) : -1;
}

void CChatRichEd::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    const int pressed = m_pressedLink;
    m_pressedLink = -1;
    // A link acts only when the button goes down and up on it.
    if (event->button() != Qt::LeftButton || pressed < 0 || LinkAt(event->pos()) != pressed)
        return;
    ActivateLink(pressed);
}

void CChatRichEd::ActivateLink(int index)
{
    const ChatItemRecord link = m_links[static_cast<std::size_t>(index)];
    if (link.oneShot) {
        QTextCursor cursor(document());
        cursor.setPosition(link.start);
        cursor.setPosition(link.end, QTextCursor::KeepAnchor);
        QTextCharFormat used;
        used.setForeground(link.usedColour);
        cursor.mergeCharFormat(used);
        QTextCursor caret = textCursor();
        caret.setPosition(link.end);
        setTextCursor(caret);
        m_links.erase(m_links.begin() + index);
        m_hoveredLink = -1;
        UpdateCursorShape();
    }
    if (link.target.rfind("app:", 0) == 0) {
        SendChatLinkToParent(this, 0, link.target.c_str() + 4);
        return;
    }
    OpenChatAddress(GbkToQString(link.target), *m_urlOpener);
}

void CChatRichEd::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    verticalScrollBar()->triggerAction(delta <= 0 ? QAbstractSlider::SliderSingleStepAdd
                                                  : QAbstractSlider::SliderSingleStepSub);
    event->accept();
}

void CChatRichEd::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    ensureCursorVisible();
}
