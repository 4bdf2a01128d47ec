/*
 * Moves chat content to and from the clipboard. Copying turns the selection into plain text plus a
 * private byte block with the file paths and places of its numbered pictures. Pasting runs through
 * PasteFrom, whether it starts in OnPaste or in Qt's insert hook: picture files go in first, then
 * the private block is decoded into m_clipboardRecords, then a bitmap and the text follow.
 * PasteText ends by swapping characters of the fresh text for the recorded pictures, so the
 * records must be read before the text goes in.
 */
#include "ChatRichEd.h"

#include "ChatPictureHelpers.h"
#include "ChatRichEdText.h"
#include "GbkText.h"
#include "LocalFileName.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

using chatdoc::NoUndoStep;

const char* const CChatRichEd::kClipboardPicturesType = "application/x-vorcopydatarigisterformat";

namespace {

// Low byte first, whatever the machine's own order: 258 goes out as 02 01 00 00. GetInt reads the
// same order back, so the two must change together.
void PutInt(QByteArray& bytes, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((u >> shift) & 0xFF));
}

std::int32_t GetInt(const char* bytes)
{
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(u);
}

// Another program may name any file: only existing picture files are taken.
bool IsUsablePictureFile(std::string_view path)
{
    return IsPictureFile(path) && QFileInfo(GbkToQString(path)).isFile();
}

// The private type's bytes: a count, then one fixed-size record per picture, at most ten.
QByteArray EncodeClipboardRecords(const std::vector<ChatClipboardRecord>& records)
{
    const int count = std::min<int>(static_cast<int>(records.size()), CChatRichEd::kMaxClipboardRecords);
    QByteArray bytes;
    PutInt(bytes, count);
    for (int i = 0; i < count; ++i) {
        const ChatClipboardRecord& record = records[static_cast<std::size_t>(i)];
        // The field is zero-filled to its full width and the copy stops one byte short of it, so a
        // stored path keeps a closing zero even when it had to be cut.
        QByteArray path(static_cast<int>(ChatClipboardRecord::kPathSize), '\0');
        std::memcpy(path.data(), record.path.data(), std::min(record.path.size(), ChatClipboardRecord::kPathSize - 1));
        bytes.append(path);
        PutInt(bytes, record.position);
        PutInt(bytes, record.reserved);
        PutInt(bytes, record.kind);
    }
    return bytes;
}

} // namespace

QMimeData* CChatRichEd::MakeCopyData(int from, int to, std::vector<ChatClipboardRecord>* records) const
{
    auto* data = new QMimeData;
    data->setText(GbkToQString(chatdoc::ToChatText(ChatTextOf(from, to, records))));
    return data;
}

// Qt calls this for its own copy and for drags. The records stay local, so m_clipboardRecords
// keeps what OnCopy or a paste put there.
QMimeData* CChatRichEd::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    std::vector<ChatClipboardRecord> records;
    QMimeData* data = MakeCopyData(cursor.selectionStart(), cursor.selectionEnd(), &records);
    if (!records.empty())
        data->setData(QString::fromLatin1(kClipboardPicturesType), EncodeClipboardRecords(records));
    return data;
}

void CChatRichEd::PutPicturesOnClipboard(QMimeData& data) const
{
    if (!m_clipboardRecords.empty())
        data.setData(QString::fromLatin1(kClipboardPicturesType), EncodeClipboardRecords(m_clipboardRecords));
}

void CChatRichEd::OnCopy()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    m_clipboardRecords.clear();
    QMimeData* data = MakeCopyData(cursor.selectionStart(), cursor.selectionEnd(), &m_clipboardRecords);
    PutPicturesOnClipboard(*data);
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void CChatRichEd::OnCut()
{
    if (m_displayOnly || !textCursor().hasSelection())
        return;
    OnCopy();
    QTextCursor cursor = textCursor();
    {
        NoUndoStep noUndo(document());
        cursor.removeSelectedText();
    }
    setTextCursor(cursor);
}

void CChatRichEd::OnPaste()
{
    if (m_displayOnly)
        return;
    PasteFrom(QApplication::clipboard()->mimeData());
}

void CChatRichEd::GetPicturesFromClipboard(const QMimeData& data)
{
    if (!m_picturePaste)
        return;
    m_clipboardRecords.clear();
    const QByteArray bytes = data.data(QString::fromLatin1(kClipboardPicturesType));
    if (bytes.size() < 4)
        return;
    const std::int32_t count = GetInt(bytes.constData());
    // The count in the bytes is not relied on: held is the number of whole records that really
    // follow it, and the loop takes the smallest limit. A count of 5 with bytes for 2 records
    // reads two; a negative count reads none.
    const auto held = static_cast<std::int32_t>((bytes.size() - 4) / static_cast<int>(ChatClipboardRecord::kSize));
    for (std::int32_t k = 0; k < std::min({count, held, static_cast<std::int32_t>(kMaxClipboardRecords)}); ++k) {
        const char* at = bytes.constData() + 4 + k * static_cast<int>(ChatClipboardRecord::kSize);
        ChatClipboardRecord record;
        record.path.assign(at, strnlen(at, ChatClipboardRecord::kPathSize - 1));
        record.position = GetInt(at + ChatClipboardRecord::kPathSize);
        record.reserved = GetInt(at + ChatClipboardRecord::kPathSize + 4);
        record.kind = GetInt(at + ChatClipboardRecord::kPathSize + 8);
        if (!IsUsablePictureFile(record.path)) {
            qWarning() << "clipboard picture refused, no picture file:" << GbkToQString(record.path);
            continue;
        }
        m_clipboardRecords.push_back(std::move(record));
    }
}

void CChatRichEd::InsertClipboardPictures(int pastePoint, int pastedEnd)
{
    const QTextCursor caret = textCursor();
    int done = 0;
    for (const ChatClipboardRecord& record : m_clipboardRecords) {
        // Counts records tried, not pictures placed, so a skipped record uses up one of the tries
        // too.
        if (done++ >= kMaxReinsertedPictures || CountPictures() >= m_maxPictures)
            break;
        // Record positions count from the start of the copied selection. With pastePoint 20 and
        // pastedEnd 30, position 3 lands on 23, while position 10 gives 30 and is skipped, as can
        // happen when the budget cut the text short.
        const int at = pastePoint + record.position;
        if (record.position < 0 || at >= pastedEnd) {
            qWarning() << "clipboard picture skipped, its place lies outside the pasted text";
            continue;
        }
        PlacePicture(at, record.path);
    }
    setTextCursor(caret);
    ensureCursorVisible();
}

bool CChatRichEd::PasteFileList(const QMimeData& source)
{
    bool took = false;
    for (const QUrl& url : source.urls()) {
        if (CountPictures() >= m_maxPictures)
            break;
        if (!url.isLocalFile())
            continue;
        // A picture GBK cannot name is left out: its path could not be kept in the text's records.
        std::string path;
        if (!GbkNameOf(url.toLocalFile(), path)) {
            qWarning() << "pasted file left out, GBK cannot carry its path:" << url.toLocalFile();
            continue;
        }
        if (!IsUsablePictureFile(path))
            continue;
        // InsertPicture leaves the caret behind the new picture, so several files land one after
        // another in list order.
        if (InsertPicture(path))
            took = true;
    }
    return took;
}

// A numbered picture is recorded by its file path, so the bitmap first becomes a file with a GUID
// name in m_pictureFolder and then goes in like any other picture file.
void CChatRichEd::PasteBitmap(const QImage& bitmap)
{
    char name[40] = {};
    if (!MakeGuidFileName(name, sizeof name))
        return;
    const std::string path = m_pictureFolder + name + ".bmp";
    if (!SaveBitmapAsBmp(bitmap, path)) {
        qWarning() << "pasted picture not kept, it could not be saved as" << GbkToQString(path);
        return;
    }
    InsertPicture(path);
}

void CChatRichEd::PasteText(const QString& text)
{
    QTextCursor cursor = textCursor();
    {
        NoUndoStep noUndo(document());
        cursor.removeSelectedText();
    }
    setTextCursor(cursor);
    const int pastePoint = cursor.position();

    // Measured after the selection is removed, so text that is being replaced does not count
    // against the budget.
    const int content = GetMarkupLength();
    std::string gbk = chatdoc::ToChatText(text);
    if (content + GetTextMarkupLength(gbk) > m_budget) {
        const std::string kept = TrimToBudget(gbk, m_budget - content);
        // The loss is reported in QString units, not GBK bytes: a dropped two-byte character
        // counts as one.
        emit TextRefused(static_cast<int>(GbkToQString(gbk).size() - GbkToQString(kept).size()));
        gbk = kept;
    }
    if (gbk.empty())
        return;
    {
        NoUndoStep noUndo(document());
        InsertWithEmoticons(cursor, gbk, m_defaultFormat);
    }
    setTextCursor(cursor);
    // Taken from the cursor that did the inserting, in document positions: an emoticon code of
    // four characters that became an object takes up one place, which is also how the records
    // count.
    const int pastedEnd = cursor.position();
    ApplyFormatToText(m_defaultFormat);
    InsertClipboardPictures(pastePoint, pastedEnd);
}

void CChatRichEd::PasteFrom(const QMimeData* source)
{
    if (!source || m_displayOnly || isReadOnly())
        return;
    QImage bitmap;
    // At the picture limit neither the image nor the file list is looked at, but the text is still
    // pasted. Once a file from the list went in, the bitmap is dropped, so one copied picture does
    // not appear twice.
    if (CountPictures() < m_maxPictures) {
        if (source->hasImage())
            bitmap = qvariant_cast<QImage>(source->imageData());
        if (source->hasUrls() && PasteFileList(*source))
            bitmap = QImage();
    }
    // A file list also reads as text (its addresses), which is not what was copied.
    const QString text = source->hasFormat(QStringLiteral("text/plain")) ? source->text() : QString();
    GetPicturesFromClipboard(*source);
    if (m_picturePaste && !bitmap.isNull())
        PasteBitmap(bitmap);
    if (!text.isEmpty())
        PasteText(text);
}

bool CChatRichEd::canInsertFromMimeData(const QMimeData* source) const
{
    return !m_displayOnly && source && (source->hasText() || source->hasUrls() || source->hasImage());
}

// Qt's own paste and drops arrive here and so meet the same read-only, picture and budget checks
// as OnPaste.
void CChatRichEd::insertFromMimeData(const QMimeData* source)
{
    PasteFrom(source);
}
