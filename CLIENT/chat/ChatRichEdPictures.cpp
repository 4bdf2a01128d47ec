/*
 * Embeds emoticons and pictures in the chat document and reads the document back as chat text.
 * Each object takes up one character, whose format carries a kind and a value; for a numbered
 * picture the value is the id of its record in m_pictures. Lookups and counts walk the document
 * itself, so a picture deleted from the text no longer counts although its record remains.
 * Messages are appended as text first, and PlacePicture then swaps single characters for pictures,
 * which leaves all other positions unchanged.
 */
#include "ChatRichEd.h"

#include "AppFolder.h"
#include "ChatDocumentObjects.h"
#include "ChatRichEdText.h"
#include "EmoticonCodes.h"
#include "GbkText.h"
#include "OlePicture.h"
#include "Prompter.h"

#include <QDebug>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>

using chatdoc::KindOf;
using chatdoc::NoUndoStep;
using chatdoc::ValueOf;

namespace {

// The picture in a file at its own pixel size, or a null image (logged) when it does not load or has no width.
QImage LoadPicture(std::string_view path)
{
    // A path must leave room for a closing zero within kPathSize bytes, so one of exactly that
    // size is refused too.
    if (path.size() >= ChatPictureRecord::kPathSize) {
        qWarning() << "picture path too long:" << GbkToQString(path);
        return {};
    }
    COlePicture picture;
    if (!picture.LoadFromFile(GbkToQString(path)))
        return {};
    const QSize size = picture.GetSizeInPixels();
    if (size.width() == 0) {
        qWarning() << "cannot load picture" << GbkToQString(path);
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    picture.Render(&painter, 0, 0, 0, 0);
    painter.end();
    picture.Free();
    return image;
}

// Splits chat text into runs of text and emoticon codes; any other '/' stays text.
template <class OnText, class OnEmoticon>
void ForEachEmoticonPiece(std::string_view text, OnText onText, OnEmoticon onEmoticon)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Scanning byte by byte cannot hit half a character, as '/' does not occur as the second
        // byte of a GBK character. FindEmoticonCode gets the whole rest of the text and looks at
        // its beginning.
        const int index = text[i] == '/' ? FindEmoticonCode(text.substr(i)) : -1;
        if (index < 0)
            continue;
        if (i > from)
            onText(text.substr(from, i - from));
        onEmoticon(index, text.substr(i, 4));
        // A code is four bytes long; the loop's own increment adds the fourth. In "ab/xyzc", with
        // "/xyz" as a code, i goes from 2 to 5, from becomes 6, and "c" is left as the last run.
        i += 3;
        from = i + 1;
    }
    if (from < text.size())
        onText(text.substr(from));
}

// Shows the end now, and once more when the range next changes, as a picture object settles its size a
// moment after it went in; a user who scrolled away meanwhile is left where he is.
void FollowToEnd(QScrollBar& bar)
{
    const int end = bar.maximum();
    bar.setValue(end);
    // The handler has to disconnect itself, but its connection exists only after connect returns;
    // the shared pointer lets it see the value assigned later. With the end at 400 and a new
    // maximum of 650, a bar still at 400 moves to 650 and one at 300 stays.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&bar, &QScrollBar::rangeChanged, &bar, [&bar, once, end](int, int maximum) {
        QObject::disconnect(*once);
        if (bar.value() >= end)
            bar.setValue(maximum);
    });
}

std::string EmoticonFile(int index)
{
    return Utf8ToGbk(GetAppPath("face/" + std::to_string(index) + ".gif"));
}

} // namespace

int CChatRichEd::EndPosition() const
{
    // characterCount includes the final paragraph separator: "abc" counts 4 and ends at 3, and an
    // empty document ends at 0.
    return document()->characterCount() - 1;
}

void CChatRichEd::ScrollCaretIntoView(const QTextCursor& cursor)
{
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool CChatRichEd::EmbedPicture(QTextCursor& cursor, std::string_view path, ChatObjectKind kind, int value)
{
    // Loaded even though the control reads the file itself: it shows that the file holds a
    // picture, and it is the still copy used when the control cannot be made.
    const QImage image = LoadPicture(path);
    if (image.isNull())
        return false;
    QTextCharFormat format;
    const HRESULT hr = m_objects->Create(GbkToQString(path), &format);
    if (FAILED(hr)) {
        // Without the picture control an emoticon or a shown picture still appears, as a still copy.
        qWarning() << "cannot make the picture object for" << GbkToQString(path) << ComErrorText(hr);
        EmbedStill(cursor, image, kind, value);
        return true;
    }
    format.setProperty(chatdoc::kKindProperty, static_cast<int>(kind));
    format.setProperty(chatdoc::kValueProperty, value);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    return true;
}

void CChatRichEd::EmbedStill(QTextCursor& cursor, const QImage& image, ChatObjectKind kind, int value)
{
    // The document finds the image by this name, so each still needs its own number; a reused name
    // would make an earlier still show the later image.
    const QString name = QStringLiteral("vorlan-still:%1").arg(m_nextStill++);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width());
    format.setHeight(image.height());
    format.setProperty(chatdoc::kKindProperty, static_cast<int>(kind));
    format.setProperty(chatdoc::kValueProperty, value);
    cursor.insertImage(format);
}

bool CChatRichEd::EmbedEmoticon(QTextCursor& cursor, int index)
{
    if (index < 0 || index >= kEmoticonCount)
        return false;
    return EmbedPicture(cursor, EmoticonFile(index), ChatObjectKind::kEmoticon, index);
}

int CChatRichEd::InsertEmoticonByIndex(int index)
{
    if (index < 0 || index >= kEmoticonCount)
        return 0;
    return InsertEmoticon(EmoticonCode(index));
}

int CChatRichEd::InsertEmoticon(std::string_view code)
{
    // The budget binds only a control the user writes in; a display-only one takes emoticons
    // without limit.
    if (!m_displayOnly && BudgetReached())
        return 0;
    const int index = FindEmoticonCode(code);
    if (index < 0)
        return 0;
    QTextCursor cursor = textCursor();
    if (!EmbedEmoticon(cursor, index))
        return 0;
    ScrollCaretIntoView(cursor);
    return 1;
}

// Returns the new picture's id, or 0 on failure. Nothing is inserted or recorded until both the
// load and the control have succeeded, so after a 0 the text is unchanged and a selection held by
// the cursor is still there. Unlike EmbedPicture there is no still copy to fall back on; the user
// gets a message box instead.
int CChatRichEd::EmbedNumbered(QTextCursor& cursor, std::string_view path)
{
    const QImage image = LoadPicture(path);
    if (image.isNull())
        return 0;
    QTextCharFormat format;
    const HRESULT hr = m_objects->Create(GbkToQString(path), &format);
    if (FAILED(hr)) {
        qWarning() << "cannot make the picture object for" << GbkToQString(path) << ComErrorText(hr);
        Prompter().MessageBox(this, ComErrorText(hr), QStringLiteral("Vorlan"), MB_OK | MB_ICONERROR);
        return 0;
    }
    const int id = m_nextPictureId++;
    format.setProperty(chatdoc::kKindProperty, static_cast<int>(ChatObjectKind::kNumbered));
    format.setProperty(chatdoc::kValueProperty, id);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);

    // Held by pointer, so a record handed out by FindPictureRecord stays where it is while
    // m_pictures grows.
    auto record = std::make_unique<ChatPictureRecord>();
    record->id = id;
    record->path = std::string(path);
    record->width = image.width();
    record->height = image.height();
    m_pictures.push_back(std::move(record));
    return id;
}

int CChatRichEd::InsertPicture(std::string_view path)
{
    QTextCursor cursor = textCursor();
    const int id = EmbedNumbered(cursor, path);
    if (id)
        ScrollCaretIntoView(cursor);
    return id;
}

// A display picture gets no id and no record: it does not count towards the picture limit, and its
// path is not put on the clipboard when it is copied.
int CChatRichEd::InsertPictureFile(std::string_view path)
{
    QTextCursor cursor = textCursor();
    if (!EmbedPicture(cursor, path, ChatObjectKind::kDisplay, 0))
        return 0;
    ScrollCaretIntoView(cursor);
    return 1;
}

int CChatRichEd::InsertPictureAsBitmap(std::string_view path)
{
    const QImage image = LoadPicture(path);
    return image.isNull() ? 0 : InsertBitmap(image);
}

int CChatRichEd::InsertBitmap(const QImage& bitmap)
{
    if (bitmap.isNull())
        return 0;
    QTextCursor cursor = textCursor();
    EmbedStill(cursor, bitmap, ChatObjectKind::kStill, 0);
    ScrollCaretIntoView(cursor);
    return 1;
}

std::vector<CChatRichEd::ObjectAt> CChatRichEd::ObjectsInText() const
{
    std::vector<ObjectAt> objects;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const ChatObjectKind kind = KindOf(fragment.charFormat());
            if (kind == ChatObjectKind::kNone)
                continue;
            // Neighbouring characters with equal formats form one fragment, so each character is
            // listed by itself: a fragment of length 2 at position 5 gives objects at 5 and 6. The
            // list is in document order, which FindNextPicture depends on.
            for (int i = 0; i < fragment.length(); ++i)
                objects.push_back({fragment.position() + i, kind, ValueOf(fragment.charFormat())});
        }
    }
    return objects;
}

int CChatRichEd::PositionOfPicture(int id) const
{
    for (const ObjectAt& object : ObjectsInText()) {
        if (object.kind == ChatObjectKind::kNumbered && object.value == id)
            return object.position;
    }
    return -1;
}

// Puts the picture at path in place of picture id and returns the new picture's own id, not the
// old one, or 0 if nothing changed. The old id must have a record and still stand in the text.
int CChatRichEd::ReplacePicture(std::string_view path, int id)
{
    if (id < kFirstPictureId || !FindPictureRecord(id))
        return 0;
    const int at = PositionOfPicture(id);
    if (at < 0)
        return 0;
    QTextCursor cursor(document());
    cursor.setPosition(at);
    // With the old picture's one character selected, the insertion replaces it, so the text keeps
    // its length.
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    // A fetched picture is larger than the one that stood for it: a view that showed the conversation's end
    // goes on showing it, with the picture, instead of leaving it below the edge.
    QTextCursor last(document());
    last.movePosition(QTextCursor::End);
    // Must be measured before the replacement, since a larger picture pushes the end out of view.
    const bool atEnd = cursorRect(last).bottom() <= viewport()->height();
    int replaced = 0;
    {
        NoUndoStep noUndo(document());
        replaced = EmbedNumbered(cursor, path);
    }
    if (!replaced)
        return 0;
    m_objects->ReleaseUnused();
    if (atEnd)
        FollowToEnd(*verticalScrollBar());
    return replaced;
}

LRESULT CChatRichEd::OnWindowMessage(UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_REPLACE_PICTURE || lParam == 0)
        return 0;
    const auto* record = reinterpret_cast<const ReplacePictureRecord*>(lParam);
    // The path may fill its whole array without a closing zero, hence the bounded length. The view
    // points into the sender's record, which has to stay valid until this call returns;
    // EmbedNumbered makes its own copy.
    const std::string_view path(record->path, strnlen(record->path, sizeof record->path));
    return ReplacePicture(path, record->id);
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
    const std::vector<ObjectAt> objects = ObjectsInText();
    // Emoticons, display pictures and stills are left out; only numbered pictures count against
    // m_maxPictures.
    return static_cast<int>(std::count_if(objects.begin(), objects.end(),
                                          [](const ObjectAt& o) { return o.kind == ChatObjectKind::kNumbered; }));
}

const ChatPictureRecord* CChatRichEd::FindFirstPicture(int* objectIndex, int* position) const
{
    *objectIndex = -1;
    return FindNextPicture(objectIndex, position);
}

// objectIndex counts all objects, emoticons included, and the list is rebuilt on each call, so
// editing the text between calls can skip or repeat a picture. For emoticon, picture, emoticon,
// picture, the first search gives 1, the next 3, and the one after that null with both outputs
// left as they were.
const ChatPictureRecord* CChatRichEd::FindNextPicture(int* objectIndex, int* position) const
{
    const std::vector<ObjectAt> objects = ObjectsInText();
    for (int i = std::max(*objectIndex + 1, 0); i < static_cast<int>(objects.size()); ++i) {
        const ObjectAt& object = objects[static_cast<std::size_t>(i)];
        if (object.kind != ChatObjectKind::kNumbered)
            continue;
        if (const ChatPictureRecord* record = FindPictureRecord(object.value)) {
            *objectIndex = i;
            *position = object.position;
            return record;
        }
    }
    return nullptr;
}

// Reads the document range from (included) to to (excluded) as text, with emoticons as their codes
// and other objects as the placeholder. If pictures is given, it also receives a record for each
// numbered picture that has one.
QString CChatRichEd::ChatTextOf(int from, int to, std::vector<ChatClipboardRecord>* pictures) const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Cuts the fragment to the range asked for: with from 3 and to 8, a fragment at 0 of
            // length 5 gives 3 to 5, so two characters are taken from its offset 3.
            const int begin = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (begin >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const ChatObjectKind kind = KindOf(format);
            if (kind == ChatObjectKind::kNone) {
                text += fragment.text().mid(begin - fragment.position(), end - begin);
                continue;
            }
            const int value = ValueOf(format);
            for (int at = begin; at < end; ++at) {
                if (kind == ChatObjectKind::kEmoticon) {
                    text += QString::fromLatin1(EmoticonCode(value).c_str());
                    continue;
                }
                const ChatPictureRecord* record =
                    kind == ChatObjectKind::kNumbered ? FindPictureRecord(value) : nullptr;
                // The position counts document characters, not characters of the text built here.
                // With from 10, an emoticon at 10, a letter at 11 and a picture at 12, the
                // position is 2 although the placeholder stands at offset 5. Pasting turns the
                // code back into one object, so the 2 fits again.
                if (record && pictures)
                    pictures->push_back({record->path, at - from, 0, ChatClipboardRecord::kKindPicture});
                text += QLatin1Char(chatdoc::kPicturePlaceholder);
            }
        }
        // A block's length includes its separator: "abc" at position 0 has length 4 and its
        // separator at 3. The last block's separator is no line break of the text and is left out.
        const int separator = block.position() + block.length() - 1;
        if (block.next().isValid() && separator >= from && separator < to)
            text += QLatin1Char('\n');
    }
    return text;
}

std::string CChatRichEd::GetMessageText() const
{
    return chatdoc::ToChatText(ChatTextOf(0, EndPosition(), nullptr));
}

void CChatRichEd::InsertWithEmoticons(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format)
{
    ForEachEmoticonPiece(
        text, [&](std::string_view piece) { InsertText(cursor, piece, format, false); },
        [&](int index, std::string_view code) {
            // An emoticon that cannot be embedded goes in as its code, so the message loses
            // nothing.
            if (!EmbedEmoticon(cursor, index))
                InsertText(cursor, code, format, false);
        });
}

// Appends at the document's end and sets start to the position where the new text begins. Returns
// 0 and leaves start alone when the text is empty or an editable control has no budget left.
int CChatRichEd::AppendWithEmoticons(std::string_view text, const QTextCharFormat& format, int* start)
{
    if (text.empty())
        return 0;
    std::string kept(text);
    if (!m_displayOnly) {
        const int content = GetMarkupLength();
        if (content >= m_budget)
            return 0;
        kept = TrimToBudget(text, m_budget - content);
    }
    // Appending may trim old text from the front, which moves the new text forward by as much.
    // With before at 500 and 120 more trimmed, start is 380. It turns negative when the trimming
    // reached into the new text itself, and callers then place no pictures.
    const int trimmedBefore = m_trimmed;
    const int before = EndPosition();
    // The text goes in through AppendText, piece by piece, so its look and trimming apply; only the emoticons
    // are embedded here.
    ForEachEmoticonPiece(
        kept, [&](std::string_view piece) { AppendText(piece, format); },
        [&](int index, std::string_view code) {
            QTextCursor cursor(document());
            cursor.movePosition(QTextCursor::End);
            bool embedded = false;
            {
                NoUndoStep noUndo(document());
                embedded = EmbedEmoticon(cursor, index);
            }
            if (!embedded)
                AppendText(code, format);
        });
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    ScrollCaretIntoView(end);
    *start = before - (m_trimmed - trimmedBefore);
    return 1;
}

int CChatRichEd::AppendTextWithEmoticons(std::string_view text, const QTextCharFormat& format)
{
    int start = 0;
    return AppendWithEmoticons(text, format, &start);
}

// Replaces the one character at position at, whatever plain character it is, with a numbered
// picture and returns its id, or 0. The user's own cursor is not used.
int CChatRichEd::PlacePicture(int at, std::string_view path)
{
    if (at < 0 || at >= EndPosition()) {
        qWarning() << "picture skipped, its place lies outside the text:" << GbkToQString(path);
        return 0;
    }
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    // charFormat describes the character before the cursor's position, which is now at + 1, so
    // this tests the character at at.
    if (KindOf(cursor.charFormat()) != ChatObjectKind::kNone) {
        qWarning() << "picture skipped, its place holds a picture already:" << GbkToQString(path);
        return 0;
    }
    NoUndoStep noUndo(document());
    return EmbedNumbered(cursor, path);
}

// positions works both ways: it comes in as offsets from the start of the text and goes out as
// picture ids, with 0 for each picture that was not placed. If the text itself is not appended,
// the offsets stay as they were.
int CChatRichEd::AppendMessage(std::string_view text, const QTextCharFormat& format, const std::string* paths,
                               int* positions, int count)
{
    int start = 0;
    if (!AppendWithEmoticons(text, format, &start))
        return 0;
    for (int i = 0; i < count; ++i) {
        if (i >= kMaxMessagePictures) {
            qWarning() << "picture skipped, a message holds at most" << kMaxMessagePictures << "pictures";
            positions[i] = 0;
            continue;
        }
        // With start 380 and an offset of 5, the picture replaces the character at 385. Earlier
        // placements do not shift this, since each one swaps one character for one.
        positions[i] = start < 0 ? 0 : PlacePicture(start + positions[i], paths[i]);
    }
    return 1;
}

int CChatRichEd::AppendTextWithPictures(std::string_view text, const QTextCharFormat& format, const std::string* paths,
                                        const int* positions, int count)
{
    int start = 0;
    if (!AppendWithEmoticons(text, format, &start))
        return 0;
    // Like AppendMessage, but the ids are not reported back, and placing stops once the text holds
    // m_maxPictures pictures.
    for (int i = 0; i < count && i < kMaxMessagePictures && start >= 0; ++i) {
        if (CountPictures() >= m_maxPictures)
            break;
        PlacePicture(start + positions[i], paths[i]);
    }
    return 1;
}

int CChatRichEd::PictureAt(const QPoint& pos) const
{
    const int position = CharAt(pos);
    if (position < 0 || position + 1 > EndPosition())
        return 0;
    QTextCursor cursor(document());
    // The format read is that of the character before the cursor, so the cursor goes one past the
    // character under the mouse.
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    if (KindOf(format) != ChatObjectKind::kNumbered)
        return 0;
    const int id = ValueOf(format);
    return FindPictureRecord(id) ? id : 0;
}
