/*
 * Writes group messages, tips and notices into the history view and swaps a message's pictures in
 * as they arrive. ShowUnreadMessages drains the group's queue into ShowMessage, which writes a
 * header line and then the text. For a message with pictures, ShowMessageText puts placeholders at
 * the picture places and keeps their ids in windowValue. FetchPictures then starts the fetch or
 * joins one under way, and PlaceKnownPictures and OnPictureDownloaded replace placeholders by id.
 * The copy on the group's picture list is looked up and read under GroupsLock, while the view is
 * changed after the lock is released.
 */
#include "ClusterChatDlg.h"

#include "AppFolder.h"
#include "ChatLink.h"
#include "ChatMarkup.h"
#include "ChatRichEd.h"
#include "ChatStyleFormat.h"
#include "ClusterInputBar.h"
#include "ClusterRoutines.h"
#include "EmoticonCodes.h"
#include "GbkText.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "IClusterService.h"
#include "PictureTransferClient.h"

#include <QLoggingCategory>
#include <QTextCursor>

#include <cstring>

Q_LOGGING_CATEGORY(lcClusterShow, "vorlan.groups.chat.show")

namespace {

// States of a picture on the waiting list. PlaceKnownPictures leaves the placeholder standing for
// any other value.
constexpr std::int32_t kPictureOnDisk = 1;
constexpr std::int32_t kPictureFailed = 2;

// Gives the GBK path of the picture shown in place of one that could not be had, or an empty
// string without a picture client.
std::string ErrorPicture(const IClusterService& manager)
{
    return manager.PictureClient() ? Utf8ToGbk(manager.PictureClient()->ErrorPicturePath()) : std::string();
}

// In GBK a byte from 0x81 to 0xFE opens a two-byte character. The second byte can look like an
// ASCII letter, so text has to be walked in whole characters.
bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

} // namespace

// Returns 1 when the picture is on this user's disk and 0 otherwise. The path is written on
// success alone and may be null when the caller just wants the answer.
int FindPictureFile(const IClusterService& manager, const char* name, std::string* path)
{
    char found[4096] = {};
    if (FindLocalPicture(manager.OwnUid(), name, found, sizeof found) != 1)
        return 0;
    if (path)
        *path = Utf8ToGbk(found);
    return 1;
}

// Answers 1 or -1, never 0, so callers must compare with 1: a bare truth test would accept
// everything. "/:a0" to "/:j9" pass and "/:k0" does not; bytes after the fourth are ignored.
int IsEmoticonCode(std::string_view four)
{
    if (four.size() < 4 || four[0] != '/' || four[1] != ':')
        return -1;
    return four[2] >= 'a' && four[2] <= 'j' && four[3] >= '0' && four[3] <= '9' ? 1 : -1;
}

// Counts places, not bytes: a two-byte character, an emoticon code and a single byte each take
// one. With "a b c" and the position 3, the blank at place 1 is dropped and the one at place 3
// becomes the mark, giving "ab[图片]c". Positions must ascend, because next moves on only after an
// exact match.
std::string MarkPicturePlaces(std::string_view text, const int* positions, int count)
{
    if (count < 1 || !positions)
        return std::string(text);
    static const std::string picture = Utf8ToGbk("[图片]");
    std::string out;
    int place = 0;
    int next = 0;
    std::size_t i = 0;
    while (i < text.size() && next < count) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (IsLeadByte(c) && i + 1 < text.size())
            length = 2;
        else if (IsEmoticonCode(text.substr(i, 4)) == 1)
            length = 4;
        if (length == 1 && c == ' ') {
            // A blank stands for a picture; one at no picture place is dropped until the last picture.
            if (place == positions[next]) {
                out += picture;
                ++next;
            }
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
        ++place;
    }
    // The loop stops once the last picture is placed, so the blanks after it are copied unchanged
    // here.
    out.append(text.substr(i));
    return out;
}

// Splits markup into plain text and the format to show it in. The parser writes the font it finds
// through m_parseFont's slot, so the style must be read after the parse. Before the input bar
// exists, the system format stands in for the user's own.
QTextCharFormat ClusterChatDlg::MarkupFormat(const char* markup, std::string* plain)
{
    std::vector<char> text(std::strlen(markup) + 1);
    ParseChatMarkup(m_parseFont.slot(), text.data(), text.size(), markup);
    *plain = text.data();
    const ChatFontStyle& style = m_parseFont.style();
    const QTextCharFormat own = m_inputBar ? m_inputBar->ChatFormat() : m_systemFormat;
    QTextCharFormat format = ChatStyleFormat(style, m_systemFormat, own);
    if (style.size != 0)
        return format;
    // Unlike a private chat, a group text that names no size drops its emphasis with its font.
    QFont font = format.font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    format.setFont(font);
    return format;
}

void ClusterChatDlg::AppendText(std::string_view text, bool markup)
{
    CChatRichEd* history = HistoryView();
    if (!history)
        return;
    if (!markup) {
        AppendSystemText(text);
        return;
    }
    std::string plain;
    // MarkupFormat measures its argument with strlen, and a string_view need not end in a zero
    // byte, hence the copy. The temporary lives until the call returns.
    const QTextCharFormat format = MarkupFormat(std::string(text).c_str(), &plain);
    history->AppendTextWithEmoticons(plain, format);
}

void ClusterChatDlg::AppendSystemText(std::string_view text)
{
    if (CChatRichEd* history = HistoryView())
        history->AppendTextWithEmoticons(text, m_systemFormat);
}

void ClusterChatDlg::InsertTipIcon()
{
    CChatRichEd* history = HistoryView();
    if (!history)
        return;
    // The cursor goes to the end first so that the icon joins the newest text, wherever the cursor
    // was left.
    history->moveCursor(QTextCursor::End);
    history->InsertPictureFile(Utf8ToGbk(GetAppPath("MeetBack/Tips.bmp")));
}

void ClusterChatDlg::ShowTip(std::string_view text)
{
    InsertTipIcon();
    AppendSystemText(text);
}

// Writes the uid as a link in brackets. The tag is built before anything is written, so a failure
// leaves no empty brackets behind.
void ClusterChatDlg::AppendUserLink(std::string_view shown, std::uint32_t uid)
{
    CChatRichEd* history = HistoryView();
    char tag[96] = {};
    if (!history || !BuildLinkTag(tag, sizeof tag, "USERID", "000000", static_cast<long>(uid), '1', 0, ""))
        return;
    AppendSystemText("(");
    history->AppendLink(shown, tag, m_systemFormat, false);
    AppendSystemText(")");
}

// The header shows the display name, or the bare uid when the sender is not among the members,
// then the uid link and the time. A null sender is therefore allowed.
void ClusterChatDlg::ShowMessage(const UserRecord* sender, ClusterMessageRecord& message)
{
    CChatRichEd* history = HistoryView();
    if (!history)
        return;
    const std::string uid = std::to_string(message.sender);
    history->AppendText(sender ? GetUserDisplayName(sender) : uid, m_senderHeaderFormat);
    AppendUserLink(uid, message.sender);
    history->AppendText(" " + std::string(message.timenow) + "\r\n", m_senderHeaderFormat);
    if (message.pictureCount <= 0) {
        AppendText(message.content, true);
        AppendText("\r\n", true);
        return;
    }
    if (!m_manager || !m_manager->PictureClient() || !m_group)
        return;
    // The text must go in before the fetch: it sets the windowValue ids that FetchPictures copies
    // to the waiting record or uses to replace placeholders.
    ShowMessageText(message.content, message);
    AppendText("\r\n", true);
    FetchPictures(message);
}

// Relies on ShowMessage having checked the manager and its picture client, which are used here
// without another test.
void ClusterChatDlg::ShowMessageText(const char* markup, ClusterMessageRecord& message)
{
    CChatRichEd* history = HistoryView();
    if (!m_inputBar || !history)
        return;
    std::string plain;
    const QTextCharFormat format = MarkupFormat(markup, &plain);
    const int count = std::clamp(message.pictureCount, 0, kMaxMessagePictures);
    // Every place starts with the same "receiving" picture; the real files come later through
    // ReplacePlaceholder.
    const std::vector<std::string> paths(count, Utf8ToGbk(m_manager->PictureClient()->ReceivingPicturePath()));
    std::vector<int> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = message.pictures[i].position;
    // The values go in as text positions and come back as the picture ids of the view. On failure
    // they are zeroed, so that a position is not later mistaken for an id.
    if (!history->AppendMessage(plain, format, paths.data(), values.data(), count))
        std::fill(values.begin(), values.end(), 0);
    for (int i = 0; i < count; ++i)
        message.pictures[i].windowValue = values[i];
}

// The message's pictures are fetched once: a message announced while the window was closed has its copy
// on the picture list already, and only takes the new places in this view.
void ClusterChatDlg::FetchPictures(ClusterMessageRecord& message)
{
    ClusterMessageRecord* waiting = nullptr;
    {
        std::lock_guard lock(m_manager->GroupsLock());
        if (m_group->pictureWaits)
            waiting = FindMessageBySender(*m_group->pictureWaits, message.sender, message.tid, message.timenow);
        if (waiting) {
            for (int i = 0; i < waiting->pictureCount && i < message.pictureCount; ++i)
                waiting->pictures[i].windowValue = message.pictures[i].windowValue;
        }
    }
    // Not on the list but already requested means that the fetch is over, so the files are taken
    // from disk, or the error picture is used. From here on waiting is just tested for null, as
    // the record may not be read without the lock.
    if (!waiting && message.picturesRequested) {
        for (int i = 0; i < message.pictureCount; ++i) {
            std::string path;
            if (!FindPictureFile(*m_manager, message.pictures[i].fileName, &path))
                path = ErrorPicture(*m_manager);
            ReplacePlaceholder(message.pictures[i].windowValue, path);
        }
        return;
    }
    if (!waiting) {
        message.picturesRequested = 1;
        m_manager->FetchMessagePictures(*m_group, message);
    }
    // Some pictures may have arrived or failed before this view had ids for them; they are placed
    // now, and the rest wait for OnPictureDownloaded.
    PlaceKnownPictures(message);
}

void ClusterChatDlg::PlaceKnownPictures(ClusterMessageRecord& message)
{
    // Ids and paths are copied out under the lock, so the view can be changed afterwards without
    // touching the waiting record.
    std::vector<std::pair<int, std::string>> ready;
    {
        std::lock_guard lock(m_manager->GroupsLock());
        const ClusterMessageRecord* waiting =
            m_group->pictureWaits ? FindMessageBySender(*m_group->pictureWaits, message.sender, message.tid, message.timenow)
                                  : nullptr;
        if (!waiting)
            return;
        for (int i = 0; i < waiting->pictureCount; ++i) {
            const ClusterMessagePicture& picture = waiting->pictures[i];
            if (picture.state != kPictureOnDisk && picture.state != kPictureFailed)
                continue;
            std::string path;
            if (!FindPictureFile(*m_manager, picture.fileName, &path))
                path = ErrorPicture(*m_manager);
            ready.emplace_back(picture.windowValue, path);
        }
    }
    for (const auto& [value, path] : ready)
        ReplacePlaceholder(value, path);
}

// Sender, tid and timenow together identify the message. The index is checked against the fixed
// limit first and then, under the lock, against the record's own count. A state other than on
// disk, or a file that cannot be found, shows the error picture.
void ClusterChatDlg::OnPictureDownloaded(std::uint32_t sender, const std::string& tid, const std::string& timenow,
                                         int index)
{
    if (!HasManagerAndGroup() || index < 0 || index >= kMaxMessagePictures)
        return;
    int value = 0;
    std::string path;
    {
        std::lock_guard lock(m_manager->GroupsLock());
        const ClusterMessageRecord* waiting =
            m_group->pictureWaits ? FindMessageBySender(*m_group->pictureWaits, sender, tid.c_str(), timenow.c_str())
                                  : nullptr;
        if (!waiting || index >= waiting->pictureCount)
            return;
        const ClusterMessagePicture& picture = waiting->pictures[index];
        value = picture.windowValue;
        if (picture.state != kPictureOnDisk || !FindPictureFile(*m_manager, picture.fileName, &path))
            path = ErrorPicture(*m_manager);
    }
    ReplacePlaceholder(value, path);
}

void ClusterChatDlg::ReplacePlaceholder(int value, const std::string& path)
{
    CChatRichEd* history = HistoryView();
    // A value below the first picture id means that the view holds no placeholder for this
    // picture, as after a failed AppendMessage.
    if (!history || value < CChatRichEd::kFirstPictureId)
        return;
    ReplacePictureRecord record;
    record.id = value;
    GbkSafeCopy(record.path, sizeof record.path, path.c_str());
    if (!history->OnWindowMessage(WM_REPLACE_PICTURE, 0, reinterpret_cast<LPARAM>(&record)))
        qCInfo(lcClusterShow) << "picture" << value << "could not be put in place";
}

void ClusterChatDlg::ShowUnreadMessages()
{
    if (!HasManagerAndGroup())
        return;
    for (;;) {
        // Each message is taken under the lock but shown outside it, because FetchPictures takes
        // the same lock. The loop owns the message and frees it after showing it.
        std::unique_ptr<ClusterMessageRecord> message;
        {
            std::lock_guard lock(m_manager->GroupsLock());
            message = m_group->waitingMessages.TakeFront();
        }
        if (!message)
            return;
        const UserRecord* sender = FindMemberByUid(m_group->members, message->sender);
        ShowMessage(sender, *message);
    }
}
