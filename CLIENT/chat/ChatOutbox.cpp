/*
 * Turns the draft or a ready text into a chat message, sends it through the host window and
 * follows it until the server answers. SendDraft and SendDirect meet in Deliver, which builds the
 * message, sends it and only then queues it in m_sending for OnAck and OnRefused to handle by tid.
 * In broadcast mode the markup goes to StartBroadcast instead, and OnGroupAck shows the text at
 * the group's first answer. Pictures are copied into the user's folder first, named in the
 * message, and offered for transfer once the message is out. The typing state runs beside this and
 * shares only m_typingState, which SendDraft resets.
 */
#include "ChatOutbox.h"

#include "ChatDlgIds.h"
#include "ChatMarkup.h"
#include "ChatPictureFolders.h"
#include "ChatPictureHelpers.h"
#include "ChatPictureQueue.h"
#include "ChatRequestBuilders.h"
#include "ChatSending.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// One limit in bytes, not characters, for SendDraft, SendQuick and Deliver; a two-byte GBK
// character counts twice.
constexpr std::size_t kMaxOutgoingBytes = CChatDlgIds::kMaxSendBytes;

// Local time as 14 digits without separators, so a text sent at 07:08:09 ends in 070809.
std::string TimenowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
}

} // namespace

void CChatOutbox::SendDraft()
{
    m_host.FocusDraft();
    const std::string text = m_host.DraftText();
    if (text.empty()) {
        m_host.ShowOutboxNotice(Utf8ToGbk("发送内容不能为空，请重新输入。\r\n"));
        return;
    }
    // A text too long for one message stays in the input box for the user to shorten.
    const std::string markup = text.size() < kMaxOutgoingBytes ? Markup(text) : std::string();
    // Both sizes are tested because markup is built only for a text below the limit, and the style
    // information can still push a short text over it.
    if (text.size() >= kMaxOutgoingBytes || markup.size() >= kMaxOutgoingBytes) {
        m_host.ShowOutboxBox(QStringLiteral("对不起，您输入的内容太长。"), QStringLiteral("警告"));
        return;
    }
    m_sending.NoteSent(markup);
    // A broadcast leaves here before pictures are looked at, and the draft stays in the box;
    // OnGroupAck empties it later.
    if (m_host.OutboxBroadcasting()) {
        m_host.StartBroadcast(markup);
        return;
    }

    const std::uint32_t peer = m_host.OutboxPeer();
    Pictures pictures;
    const int inBox = m_host.DraftPictureCount();
    if (inBox > 0) {
        IChatPictureQueue* queue = ChatPictureQueue();
        if (queue && queue->CountPendingSends(peer) >= CChatDlgIds::kMaxPendingPictureSends) {
            m_host.ShowOutboxNotice(Utf8ToGbk("正在处理其它图片传输任务，请稍后再发送图片给对方。\r\n"));
            return;
        }
        pictures = CollectPictures();
    }
    // Asked after the pictures are collected, since they are still shown in the own history even
    // when the peer cannot take them.
    const std::string noPictures = WhyNoPictures();
    m_typingState = 0;
    // From here on the text goes out without picture names, and the user gets the reason as a
    // notice.
    const bool picturesDropped = inBox > 0 && !noPictures.empty();
    // Each picture counts as one byte of the draft text. With 2 pictures, a text of 2 bytes holds
    // nothing else and is not sent, while one of 3 bytes still has something to say and goes on.
    if (picturesDropped && text.size() <= static_cast<std::size_t>(inBox)) {
        // Pictures alone would reach the peer as an empty text.
        m_host.ShowOutboxNotice(noPictures);
        m_host.ClearDraft(true);
        return;
    }
    if (!Deliver(peer, markup, static_cast<std::int32_t>(peer), noPictures.empty() ? pictures : Pictures())) {
        // Nothing went out: the text stays in the input box for another try.
        m_host.ShowOutboxNotice(Utf8ToGbk("消息发送不成功!\r\n"));
        return;
    }
    // Offered only after Deliver succeeded, so no transfer starts for a message that never left.
    if (noPictures.empty())
        OfferPictures(pictures);
    m_host.ShowSentText(markup, pictures.paths, pictures.positions);
    if (picturesDropped)
        m_host.ShowOutboxNotice(noPictures);
    m_host.ClearDraft(true);
}

bool CChatOutbox::SendQuick(const char* text, int length)
{
    m_host.FocusDraft();
    if (length > static_cast<int>(kMaxOutgoingBytes)) {
        m_host.ShowOutboxBox(QStringLiteral("每次发送的文字不能超过300字"), QStringLiteral("错误"));
        return false;
    }
    if (length <= 0 || !text) {
        m_host.ShowOutboxBox(QStringLiteral("不能发送空字符"), QStringLiteral("错误"));
        return false;
    }
    // Exactly length bytes are taken, so the text needs no terminating zero.
    const std::string markup = Markup(std::string(text, static_cast<std::size_t>(length)));
    m_sending.NoteSent(markup);
    if (m_host.OutboxBroadcasting())
        m_host.StartBroadcast(markup);
    else
        SendDirect(m_host.OutboxPeer(), markup, 0, true);
    return true;
}

bool CChatOutbox::SendDirect(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner, bool keepInput)
{
    // A tidOwner of 0 stands for the recipient, as in SendQuick; any other value is used as given.
    const std::int32_t owner = tidOwner != 0 ? tidOwner : static_cast<std::int32_t>(recipient);
    if (!Deliver(recipient, markup, owner, Pictures()))
        return false;
    // Reached only after a successful send, so a failed one leaves the input box as it was.
    if (!keepInput)
        m_host.ClearDraft(false);
    m_host.ShowSentText(markup, {}, {});
    return true;
}

// Goes past Deliver on purpose of its result: the text is neither queued in m_sending nor moves
// the recipient up the recent contacts. The message is numbered under the window's peer rather
// than the member, and its record is saved only after the connection took it.
bool CChatOutbox::SendToGroupMember(std::uint32_t recipient, const std::string& markup)
{
    const std::string wire = BuildWire(recipient, markup, static_cast<std::int32_t>(m_host.OutboxPeer()), Pictures());
    if (wire.empty() || m_host.SendOutboxWire(wire.c_str()) <= 0)
        return false;
    SaveMessageRecord(g_dwLoginUid, recipient, wire.c_str());
    return true;
}

void CChatOutbox::OnAck(const char* tid)
{
    m_sending.OnAck(tid, m_host.OutboxPeer());
    m_host.FocusDraft();
}

void CChatOutbox::OnGroupAck()
{
    // A group broadcast shows its text once, when the first answer comes.
    if (!m_host.EndGroupWait())
        return;
    // The send button stays off while more texts of the broadcast follow, and comes back with the
    // last.
    m_host.AllowSending(!m_host.BroadcastRunning());
    m_host.ClearDraft(false);
    m_host.ShowGroupText(m_sending.SendTime(), m_sending.LastSent());
    m_host.FocusDraft();
}

void CChatOutbox::OnRefused(const char* tid)
{
    // The result is not needed here: ending the wait keeps a later group answer from showing the
    // refused text as sent.
    m_host.EndGroupWait();
    m_host.FocusDraft();
    m_host.AllowSending(true);
    m_sending.Drop(tid);
    m_host.ShowOutboxNotice(Utf8ToGbk("消息发送不成功!\r\n"));
}

int CChatOutbox::SendTypingState(const char* state)
{
    const UserRecord* peer = m_host.OutboxPeerRecord();
    // The null test on peer must stay ahead of the presence test, which reads through it. An empty
    // state is turned away like a missing one.
    if (!peer || !state || !*state || m_host.OutboxBroadcasting() || peer->presenceClass == kPresenceLoggedOut)
        return 0;
    return m_host.SendTypingWire(state);
}

// Works by comparing the draft with the snapshot of the previous call, so it has to be called
// repeatedly. Typing "a" sends "typing" (2), the next call with the same text sends "stop" (3),
// and further calls send nothing until the text changes or is emptied.
void CChatOutbox::CheckTyping()
{
    const UserRecord* peer = m_host.OutboxPeerRecord();
    if (m_host.OutboxBroadcasting() || !peer || peer->presenceClass == kPresenceLoggedOut
        || peer->acceptsTypingNotice == 0 || m_host.OwnSignedOut())
        return;
    const std::string text = m_host.DraftText();
    if (text.empty()) {
        m_typingSnapshot.clear();
        SendTypingOnce("stop", 1);
    } else if (text != m_typingSnapshot) {
        // Updated even when nothing is sent; otherwise a resting text would look changed at every
        // call.
        m_typingSnapshot = text;
        SendTypingOnce("typing", 2);
    } else {
        SendTypingOnce("stop", 3);
    }
}

// The new state is kept only when the send returned non-zero, so after a failure the same state
// can be tried again at a later call.
void CChatOutbox::SendTypingOnce(const char* state, int next)
{
    if (m_typingState != next && SendTypingState(state))
        m_typingState = next;
}

std::string CChatOutbox::Markup(const std::string& text)
{
    return BuildChatMarkup(m_style.slot(), text);
}

// The three lists grow together: index i is the same picture in names, paths and positions. A
// picture that fails is skipped before any of them is touched, which keeps them aligned for
// BuildWire and ShowSentText.
CChatOutbox::Pictures CChatOutbox::CollectPictures() const
{
    Pictures pictures;
    const std::string folder = UserImageFolder(g_dwLoginUid);
    QDir().mkpath(GbkToQString(folder));
    for (const IChatOutboxHost::DraftPicture& picture : m_host.DraftPictures()) {
        const std::string name = GetPathFileName(picture.path);
        std::string extension;
        GetPictureExtension(name, &extension);
        extension = LowerAscii(extension);
        // A picture received or sent before keeps its long name, so the peer may have it already.
        const std::string kept = folder + name;
        // All four conditions must hold to reuse the file. A bmp never qualifies, because it
        // always goes out converted to JPEG.
        if (extension != "bmp" && name.size() > CChatDlgIds::kKeptPictureNameLength && StaysInsideFolder(folder, name)
            && QFileInfo(GbkToQString(kept)).isFile()) {
            pictures.names.push_back(name);
            pictures.paths.push_back(kept);
            pictures.positions.push_back(picture.position);
            continue;
        }
        // MakeGuidFileName needs 39 bytes with the terminator, so this buffer must not shrink
        // below that.
        char guid[40] = {};
        if (!MakeGuidFileName(guid, sizeof guid))
            continue;
        const bool bitmap = extension == "bmp";
        // A bmp gets the ending "jpg" to match its conversion; others keep their lower-cased
        // ending, so "cat.PNG" becomes the braced GUID followed by ".png".
        const std::string sendName = std::string(guid) + '.' + (bitmap ? std::string("jpg") : extension);
        if (!ConvertPictureFile(picture.path, bitmap ? kPictureJpeg : kPictureCopy, folder + sendName)) {
            qWarning() << "picture not sent, it could not be kept in the picture folder:" << GbkToQString(picture.path);
            continue;
        }
        pictures.names.push_back(sendName);
        pictures.paths.push_back(folder + sendName);
        pictures.positions.push_back(picture.position);
    }
    return pictures;
}

// The message naming these pictures is already out, so a missing queue or a refused path is only
// logged and the loop goes on.
void CChatOutbox::OfferPictures(const Pictures& pictures) const
{
    IChatPictureQueue* queue = ChatPictureQueue();
    for (const std::string& path : pictures.paths) {
        if (!queue || !queue->AddSendPicture(m_host.OutboxPeer(), path))
            qInfo() << "picture named in the text but not offered, no picture transfer takes it:" << GbkToQString(path);
    }
}

std::string CChatOutbox::WhyNoPictures() const
{
    const UserRecord* peer = m_host.OutboxPeerRecord();
    // Covers kPresenceHidden and every value above it. Without a record the presence is unknown,
    // and only the version test below decides.
    if (peer && peer->presenceClass >= kPresenceHidden)
        return Utf8ToGbk("对方隐身或不在线，将无法收到您文字中包含的图片。\r\n");
    if (m_host.OutboxPeerTooOld())
        return Utf8ToGbk("对方版本太低，将无法收到您文字中包含的图片。\r\n");
    return {};
}

bool CChatOutbox::Deliver(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner,
                          const Pictures& named)
{
    const std::string wire = BuildWire(recipient, markup, tidOwner, named);
    // The send stands last so that an unbuilt or overlong text never reaches the connection. Only
    // an answer of 1 counts as sent.
    if (wire.empty() || markup.size() > kMaxOutgoingBytes || m_host.SendOutboxWire(wire.c_str()) != 1)
        return false;
    m_sending.Queue(wire.c_str());
    m_host.TouchRecipient(recipient);
    return true;
}

// Every call takes a new sequence number, even when building or sending then fails, so numbers may
// have gaps.
std::string CChatOutbox::BuildWire(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner,
                                   const Pictures& named)
{
    const std::int32_t seq = m_sending.NextSeq();
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    // These pointers borrow the strings in named, which must stay unchanged until BuildChatMessage
    // returns.
    std::vector<const char*> names;
    for (const std::string& name : named.names)
        names.push_back(name.c_str());
    if (!BuildChatMessage(nullptr, g_dwLoginUid, recipient, 1, markup.c_str(), TimenowText().c_str(), tidOwner, seq,
                          nullptr, 0, names.data(), named.positions.data(), static_cast<int>(names.size()), wire.data(),
                          wire.size()))
        return {};
    // The returned string ends at the first zero byte, so the unused rest of the buffer is
    // dropped.
    return wire.data();
}
