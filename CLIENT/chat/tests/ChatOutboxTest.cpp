/*
 * Checks the path of an outgoing text through CChatOutbox: from the input box or a quick phrase,
 * by way of markup and pictures, to the wire, and on to the server's answer. WindowSide plays the
 * window, supplying the draft and the peer's state and recording what is sent, shown or announced.
 * CChatSending holds the sent texts until OnAck or OnRefused settles them, and a text to the peer
 * is stored on its acknowledgement. Picture files and stored records live in the temporary home of
 * OwnStoreTest, and the picture queue is a fake installed for each test.
 */
#include "ChatMarkup.h"
#include "ChatOutbox.h"
#include "ChatPictureFolders.h"
#include "ChatPictureQueue.h"
#include "ChatSending.h"
#include "CommandMessage.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "OwnStoreTest.h"
#include "StoredRecords.h"
#include "UserRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The outbox gets this number from the window while the tests compare with kPeer of the store
// fixture, so the two have to be equal.
constexpr std::uint32_t kPeerUid = 10002;

// The window's side, recorded: notices and boxes in UTF-8, what went to the server, how the input box was left.
class WindowSide : public IChatOutboxHost {
public:
    // How the input box was left by the last call; Kept means it was not cleared at all.
    enum Draft { Kept, Cleared, Restyled };

    std::uint32_t OutboxPeer() const override { return kPeerUid; }
    const UserRecord* OutboxPeerRecord() const override { return hasPeer ? &peer : nullptr; }
    bool OutboxPeerTooOld() const override { return tooOld; }
    bool OwnSignedOut() const override { return signedOut; }
    bool OutboxBroadcasting() const override { return broadcasting; }
    void StartBroadcast(const std::string& markup) override { broadcasts.push_back(markup); }
    // Answers whether a wait was on and ends it in the same step, so a second call gets false.
    bool EndGroupWait() override { return std::exchange(groupWaits, false); }
    bool BroadcastRunning() const override { return running; }
    std::string DraftText() const override { return text; }
    int DraftPictureCount() const override { return static_cast<int>(pictures.size()); }
    std::vector<DraftPicture> DraftPictures() const override { return pictures; }
    // Only the kind of clearing is noted. The text itself stays, so a test that sends again or
    // checks typing still finds the old draft.
    void ClearDraft(bool restyle) override { draft = restyle ? Restyled : Cleared; }
    void FocusDraft() override { ++focused; }
    void AllowSending(bool allowed) override { sendAllowed = allowed; }
    // An offline window refuses with 0 and records nothing, so the sent list holds accepted
    // messages alone.
    int SendOutboxWire(const char* wire) override
    {
        if (!online)
            return 0;
        sent.emplace_back(wire);
        return 1;
    }
    int SendTypingWire(const char* state) override
    {
        typing.emplace_back(state);
        return 1;
    }
    void TouchRecipient(std::uint32_t recipient) override { touched.push_back(recipient); }
    // The pictures of the latest text replace those of the one before, while the texts add up.
    void ShowSentText(const std::string& markup, const std::vector<std::string>& paths,
                      const std::vector<std::int32_t>&) override
    {
        shown.push_back(markup);
        shownPictures = paths;
    }
    // Time and markup are joined into one string, so that a test can compare both at once.
    void ShowGroupText(const QString& sendTime, const std::string& markup) override
    {
        groupShown.push_back(sendTime.toStdString() + markup);
    }
    void ShowOutboxNotice(const std::string& notice) override { notices.push_back(GbkToUtf8(notice)); }
    void ShowOutboxBox(const QString& box, const QString& caption) override
    {
        boxes.push_back(caption.toStdString() + ": " + box.toStdString());
    }

    // The markup of a text in the zero style a new outbox sends in.
    std::string Markup(const std::string& plain) const
    {
        ChatFontHolder style;
        return BuildChatMarkup(style.slot(), plain);
    }

    // The defaults below describe a peer and a connection that let a text through, so a test sets
    // only what it wants to be different.
    UserRecord peer;
    bool hasPeer = true;
    bool tooOld = false;
    bool signedOut = false;
    bool broadcasting = false;
    bool online = true;
    bool groupWaits = false;
    bool running = false;
    bool sendAllowed = true;
    std::string text;
    std::vector<DraftPicture> pictures;
    Draft draft = Kept;
    int focused = 0;
    std::vector<std::string> broadcasts;
    std::vector<std::string> sent;
    std::vector<std::string> typing;
    std::vector<std::uint32_t> touched;
    std::vector<std::string> shown;
    std::vector<std::string> shownPictures;
    std::vector<std::string> groupShown;
    std::vector<std::string> notices;
    std::vector<std::string> boxes;
};

// Reports as many pending sends as a test sets, and keeps the paths offered for sending. Receiving
// is not played, so adding a received picture fails.
class FakePictureQueue : public IChatPictureQueue {
public:
    int CountPendingSends(std::uint32_t) override { return pending; }
    bool AddSendPicture(std::uint32_t, const std::string& path) override
    {
        offered.push_back(path);
        return true;
    }
    bool AddRecvPicture(std::uint32_t, const std::string&, HWND, int) override { return false; }
    void SetRecvWindow(std::uint32_t, HWND) override {}
    void ReportPictureExists(std::uint32_t, const std::string&) override {}

    int pending = 0;
    std::vector<std::string> offered;
};

class ChatOutboxTest : public OwnStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first, as it prepares the home that the store and the picture folder use.
        OwnStoreTest::SetUp();
        // The new record has no uid, presence or typing consent of its own; these make it a peer
        // who can be reached.
        m_side.peer.uid = kPeer;
        m_side.peer.presenceClass = kPresenceAvailable;
        m_side.peer.acceptsTypingNotice = 1;
        SetChatPictureQueue(&m_queue);
    }

    void TearDown() override
    {
        // The queue is registered globally but dies with the fixture, so the pointer is withdrawn
        // before that happens.
        SetChatPictureQueue(nullptr);
        OwnStoreTest::TearDown();
    }

    static std::string Field(const std::string& wire, const char* name)
    {
        char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
        // A field that is absent reads as "<missing>", which keeps it apart from a field that is
        // present but empty.
        return CommandMessageGetField(wire.c_str(), name, value, sizeof value) ? std::string(value) : "<missing>";
    }

    // A picture file of the home (GBK path), saved in the format its extension names.
    std::string Picture(const QString& relative) const
    {
        const QString path = m_home.file(relative);
        // QImage::save creates no folders, so the path to the file has to exist beforehand.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return QStringToGbk(path);
    }

    // Ends in a slash, so that a bare file name from the wire can be appended directly.
    std::string ImageFolder() const { return QStringToGbk(m_home.file(QStringLiteral("Users/10001/Image/"))); }

    CFakeTimerSource m_clock{1000};
    std::vector<std::string> m_sendingNotices;
    // The callback writes to the list above, which is declared first and thus exists for as long
    // as the callback can run.
    CChatSending m_sending{[this](const std::string& text) { m_sendingNotices.push_back(text); }};
    WindowSide m_side;
    FakePictureQueue m_queue;
    // Refers to the window and the sending, so it is declared last and destroyed first.
    CChatOutbox m_outbox{m_side, m_sending};
};

} // namespace

TEST_F(ChatOutboxTest, TheInputBoxGoesOutOnlyWhenItAndThePeerAllowIt)
{
    struct Case {
        const char* name;
        std::string text;
        bool picture;
        std::uint32_t peerPresence;
        bool tooOld;
        int pendingPictures;
        bool broadcasting;
        bool online;
        // What came of it.
        bool sent;
        bool pictureNamed;
        const char* notice; // the last one, UTF-8
        const char* box;
        WindowSide::Draft draft;
    };
    // For the input box 620 bytes are already too many, although SendQuick takes a text of that
    // length.
    const std::string longText(620, 'x');
    // Each '<' is escaped, so the markup outgrows a message while the text does not.
    const std::string escaped(200, '<');
    // A refusal leaves the draft in place so that the user can change or resend it. A picture the
    // peer cannot get does not hold back the text: the text goes alone and a notice follows. If
    // there is nothing but a blank beside the picture, nothing is sent, yet the draft is still
    // cleared. Three pending picture sends block a new one, two do not; being away is announced
    // before being too old.
    const Case cases[] = {
        {"plain text", "hello", false, kPresenceAvailable, false, 0, false, true, true, false, nullptr, nullptr,
         WindowSide::Restyled},
        {"empty", "", false, kPresenceAvailable, false, 0, false, true, false, false,
         "发送内容不能为空，请重新输入。\r\n", nullptr, WindowSide::Kept},
        {"text too long", longText, false, kPresenceAvailable, false, 0, false, true, false, false, nullptr,
         "警告: 对不起，您输入的内容太长。", WindowSide::Kept},
        {"markup too long", escaped, false, kPresenceAvailable, false, 0, false, true, false, false, nullptr,
         "警告: 对不起，您输入的内容太长。", WindowSide::Kept},
        {"broadcast", "hello", false, kPresenceAvailable, false, 0, true, true, false, false, nullptr, nullptr,
         WindowSide::Kept},
        {"connection refuses", "hello", false, kPresenceAvailable, false, 0, false, false, false, false,
         "消息发送不成功!\r\n", nullptr, WindowSide::Kept},
        {"text and picture", "look ", true, kPresenceAvailable, false, 0, false, true, true, true, nullptr, nullptr,
         WindowSide::Restyled},
        {"picture sends busy", "look ", true, kPresenceAvailable, false, 3, false, true, false, false,
         "正在处理其它图片传输任务，请稍后再发送图片给对方。\r\n", nullptr, WindowSide::Kept},
        {"two picture sends leave room", "look ", true, kPresenceAvailable, false, 2, false, true, true, true, nullptr,
         nullptr, WindowSide::Restyled},
        {"picture alone to an away peer", " ", true, kPresenceHidden, false, 0, false, true, false, false,
         "对方隐身或不在线，将无法收到您文字中包含的图片。\r\n", nullptr, WindowSide::Restyled},
        {"text and picture to an away peer", "look ", true, kPresenceHidden, false, 0, false, true, true, false,
         "对方隐身或不在线，将无法收到您文字中包含的图片。\r\n", nullptr, WindowSide::Restyled},
        {"text and picture to a peer too old", "look ", true, kPresenceAvailable, true, 0, false, true, true, false,
         "对方版本太低，将无法收到您文字中包含的图片。\r\n", nullptr, WindowSide::Restyled},
        {"away is told before too old", "look ", true, kPresenceLoggedOut, true, 0, false, true, true, false,
         "对方隐身或不在线，将无法收到您文字中包含的图片。\r\n", nullptr, WindowSide::Restyled},
        {"a peer too old takes text alone", "hello", false, kPresenceAvailable, true, 0, false, true, true, false,
         nullptr, nullptr, WindowSide::Restyled},
    };
    // Made once for all cases and placed outside the picture folder, so sending it means making a
    // copy.
    const std::string picture = Picture(QStringLiteral("photo.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSide side;
        // Takes the uid from the fixture's peer; the presence is then set for the case.
        side.peer = m_side.peer;
        side.peer.presenceClass = c.peerPresence;
        side.tooOld = c.tooOld;
        side.broadcasting = c.broadcasting;
        side.online = c.online;
        side.text = c.text;
        // The number is the picture's place in the text, which the message must repeat as img1pos.
        if (c.picture)
            side.pictures.push_back({picture, 4});
        m_queue.pending = c.pendingPictures;
        m_queue.offered.clear();
        // A new sending for each case starts the numbering again, so each sent text is expected to
        // have number 00001.
        CChatSending sending([](const std::string&) {});
        CChatOutbox outbox(side, sending);

        outbox.SendDraft();

        // The focus returns to the input box once, whether the text went out or was refused.
        EXPECT_EQ(side.focused, 1);
        // Has to stop the test on failure, because the first sent message is read further down.
        ASSERT_EQ(side.sent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(sending.Waiting(), c.sent ? 1 : 0);
        EXPECT_EQ(side.touched, c.sent ? std::vector<std::uint32_t>{kPeer} : std::vector<std::uint32_t>{});
        EXPECT_EQ(side.shown.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(side.notices.empty() ? std::string() : side.notices.back(), c.notice ? c.notice : "");
        EXPECT_EQ(side.boxes.empty() ? std::string() : side.boxes.back(), c.box ? c.box : "");
        EXPECT_EQ(side.draft, c.draft);
        // A broadcast is handed over as finished markup, not as raw text, and nothing is sent
        // directly.
        EXPECT_EQ(side.broadcasts,
                  c.broadcasting ? std::vector<std::string>{side.Markup(c.text)} : std::vector<std::string>{});
        EXPECT_EQ(m_queue.offered.size(), c.pictureNamed ? 1u : 0u);
        // The checks below read the message, which exists only if the text was sent.
        if (!c.sent)
            continue;
        const std::string& wire = side.sent[0];
        // The id is made of the owner's uid in eight digits and the number of the text in five:
        // 10002 and 1 give "00010002" and "00001".
        EXPECT_EQ(Field(wire, "tid"), "msg_00010002_00001");
        EXPECT_EQ(Field(wire, "src"), "10001");
        EXPECT_EQ(Field(wire, "dst"), "10002");
        EXPECT_EQ(Field(wire, "content"), side.Markup(c.text));
        EXPECT_EQ(sending.LastSent(), side.Markup(c.text));
        if (c.pictureNamed) {
            EXPECT_EQ(Field(wire, "img1pos"), "4");
            // The message names the bare file while the queue gets the full path. Both must mean
            // the same file in the picture folder.
            EXPECT_EQ(ImageFolder() + Field(wire, "img1"), m_queue.offered[0]);
        } else {
            EXPECT_EQ(Field(wire, "img1"), "<missing>");
        }
        // The own history shows the picture even when the peer cannot have it.
        EXPECT_EQ(side.shownPictures.size(), c.picture ? 1u : 0u);
    }
}

TEST_F(ChatOutboxTest, PicturesGoOutFromThePictureFolderUnderANameThePeerMayKnow)
{
    // The part before the extension has 32 characters, which is long enough for the name to be
    // kept, while "short" is not. The exact limit is not fixed by this test.
    const std::string longName = "0123456789abcdef0123456789abcdef.png";
    struct Case {
        const char* name;
        std::string file;
        const char* extension; // of the name sent
        bool ownName; // sent under the file's own name, without a copy
    };
    // A file keeps its name only if it already lies in the picture folder and its name is long;
    // the others are copied there under a new one. The extension of the new name is lower-case,
    // and a bitmap is converted to JPEG on the way.
    const Case cases[] = {
        {"a picture from elsewhere is copied under a new name", Picture(QStringLiteral("elsewhere/photo.png")), "png",
         false},
        {"a bitmap goes as a JPEG", Picture(QStringLiteral("elsewhere/shot.bmp")), "jpg", false},
        {"a long-named picture of the folder keeps its name",
         Picture(QStringLiteral("Users/10001/Image/") + QString::fromStdString(longName)), "png", true},
        {"a short-named picture of the folder is copied", Picture(QStringLiteral("Users/10001/Image/short.png")), "png",
         false},
        {"an upper-case extension is sent lower-case", Picture(QStringLiteral("elsewhere/UPPER.PNG")), "png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One outbox serves all cases, so the messages of the case before are dropped first.
        m_side.sent.clear();
        m_side.text = "x ";
        m_side.pictures = {{c.file, 1}};
        m_outbox.SendDraft();
        ASSERT_EQ(m_side.sent.size(), 1u);
        const std::string sentName = Field(m_side.sent[0], "img1");
        // Taken from the last dot on, as a generated name might contain others.
        EXPECT_EQ(sentName.substr(sentName.rfind('.') + 1), c.extension);
        if (c.ownName)
            EXPECT_EQ(sentName, longName);
        else
            EXPECT_NE(sentName, GetPathFileName(c.file));
        // The name in the message must belong to a real file in the folder, or there would be
        // nothing to send to the peer.
        EXPECT_TRUE(QFileInfo(GbkToQString(ImageFolder() + sentName)).isFile());
        // The own view shows the file of the folder too, not the original, which the user may move
        // or delete.
        EXPECT_EQ(m_side.shownPictures, std::vector<std::string>{ImageFolder() + sentName});
    }
}

TEST_F(ChatOutboxTest, QuickTextsGoOutWithoutTouchingTheInputBox)
{
    struct Case {
        const char* name;
        const char* text;
        int length;
        bool broadcasting;
        bool taken;
        const char* box;
    };
    const std::string longText(621, 'x');
    const std::string fits(620, 'x');
    // The limit lies between 620 and 621 bytes, and the length is the one passed in. A null text
    // is refused as empty even with a length of 3. A broadcast counts as taken although no message
    // goes out directly.
    const Case cases[] = {
        {"a phrase", "ok", 2, false, true, nullptr},
        {"the longest", fits.c_str(), 620, false, true, nullptr},
        {"too long", longText.c_str(), 621, false, false, "错误: 每次发送的文字不能超过300字"},
        {"empty", "", 0, false, false, "错误: 不能发送空字符"},
        {"no text", nullptr, 3, false, false, "错误: 不能发送空字符"},
        {"broadcast", "ok", 2, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSide side;
        side.peer = m_side.peer;
        side.broadcasting = c.broadcasting;
        // A draft in progress must be neither sent nor cleared by a quick text.
        side.text = "half typed";
        CChatSending sending([](const std::string&) {});
        CChatOutbox outbox(side, sending);

        EXPECT_EQ(outbox.SendQuick(c.text, c.length), c.taken);
        EXPECT_EQ(side.boxes.empty() ? std::string() : side.boxes.back(), c.box ? c.box : "");
        const bool direct = c.taken && !c.broadcasting;
        ASSERT_EQ(side.sent.size(), direct ? 1u : 0u);
        EXPECT_EQ(side.broadcasts.size(), c.taken && c.broadcasting ? 1u : 0u);
        EXPECT_EQ(side.draft, WindowSide::Kept);
        if (direct) {
            // Reached only for a text that was taken, so the pointer is not null here.
            EXPECT_EQ(Field(side.sent[0], "content"), side.Markup(std::string(c.text, c.length)));
            EXPECT_EQ(side.shown.size(), 1u);
        }
    }
}

TEST_F(ChatOutboxTest, ATextToARecipientIsNumberedUnderItsOwnerAndRefusedOverTheLimit)
{
    const std::uint32_t member = 20003;
    // An owner of 0 means the recipient itself, so the id carries 20003. The next call names the
    // peer as owner: its id carries 10002, while the message still goes to 20003.
    EXPECT_TRUE(m_outbox.SendDirect(member, "one", 0, true));
    EXPECT_TRUE(m_outbox.SendDirect(member, "two", static_cast<std::int32_t>(kPeer), false));
    // Refused for its length, but its number 3 is used up. The numbers run on across owners, so
    // the next text gets 4.
    EXPECT_FALSE(m_outbox.SendDirect(member, std::string(621, 'x'), 0, true));
    EXPECT_TRUE(m_outbox.SendDirect(member, "four", 0, true));

    ASSERT_EQ(m_side.sent.size(), 3u);
    EXPECT_EQ(Field(m_side.sent[0], "tid"), "msg_00020003_00001");
    EXPECT_EQ(Field(m_side.sent[1], "tid"), "msg_00010002_00002");
    EXPECT_EQ(Field(m_side.sent[2], "tid"), "msg_00020003_00004") << "a refused text still took its number";
    EXPECT_EQ(Field(m_side.sent[1], "dst"), "20003");
    EXPECT_EQ(m_side.draft, WindowSide::Cleared) << "not restyled";
    EXPECT_EQ(m_side.touched, (std::vector<std::uint32_t>{member, member, member}));
    EXPECT_EQ(m_side.shown, (std::vector<std::string>{"one", "two", "four"}));
    // The refused text must not wait, as no answer will ever come for it.
    EXPECT_EQ(m_sending.Waiting(), 3);
}

TEST_F(ChatOutboxTest, AGroupMembersTextIsStoredAtOnceAndNotQueued)
{
    const std::uint32_t member = 20003;
    EXPECT_TRUE(m_outbox.SendToGroupMember(member, "hi all"));
    // Without a connection the call reports failure, and the text must not reach the store either.
    m_side.online = false;
    EXPECT_FALSE(m_outbox.SendToGroupMember(member, "lost"));

    ASSERT_EQ(m_side.sent.size(), 1u);
    EXPECT_EQ(Field(m_side.sent[0], "tid"), "msg_00010002_00001");
    // The record is filed under the member, though the id in the message names the window's own
    // peer.
    EXPECT_EQ(vortest::StoredRecordTexts(kOwn, member), std::vector<std::string>{m_side.sent[0]});
    // A text to a member is stored on sending and waits for no acknowledgement. Nothing may be
    // left in the queue or shown, because this is repeated for each member.
    EXPECT_EQ(m_sending.Waiting(), 0);
    EXPECT_TRUE(m_side.shown.empty());
    EXPECT_TRUE(m_side.touched.empty());
}

TEST_F(ChatOutboxTest, TypingStatesReachOnlyAPeerThatTakesThem)
{
    struct Case {
        const char* name;
        bool hasPeer;
        std::uint32_t peerPresence;
        std::uint32_t acceptsTyping;
        bool signedOut;
        bool broadcasting;
        bool checked; // the periodic check tells the peer
        bool told; // a state sent straight goes out
    };
    // The two ways differ in what they ask. Both need a peer record, a peer who has not signed out
    // and no broadcast. The periodic check also wants the peer's consent and our own sign-in,
    // while a state sent straight goes out without either.
    const Case cases[] = {
        {"a peer online", true, kPresenceAvailable, 1, false, false, true, true},
        {"a hidden peer", true, kPresenceHidden, 1, false, false, true, true},
        {"no peer record", false, kPresenceAvailable, 1, false, false, false, false},
        {"a peer signed out", true, kPresenceLoggedOut, 1, false, false, false, false},
        {"a peer that takes no notices", true, kPresenceAvailable, 0, false, false, false, true},
        {"signed out ourselves", true, kPresenceAvailable, 1, true, false, false, true},
        {"broadcasting", true, kPresenceAvailable, 1, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSide side;
        side.peer = m_side.peer;
        side.hasPeer = c.hasPeer;
        side.peer.presenceClass = c.peerPresence;
        side.peer.acceptsTypingNotice = c.acceptsTyping;
        side.signedOut = c.signedOut;
        side.broadcasting = c.broadcasting;
        // A new outbox has seen no text yet, so one letter counts as a change and the first check
        // reports typing.
        side.text = "a";
        CChatSending sending([](const std::string&) {});
        CChatOutbox outbox(side, sending);

        outbox.CheckTyping();
        EXPECT_EQ(side.typing, c.checked ? std::vector<std::string>{"typing"} : std::vector<std::string>{});
        // Emptied so that the count below belongs to the straight call alone.
        side.typing.clear();
        EXPECT_EQ(outbox.SendTypingState("open"), c.told ? 1 : 0);
        EXPECT_EQ(side.typing.size(), c.told ? 1u : 0u);
    }
    // An empty or null state is refused even for a peer who would take it.
    EXPECT_EQ(m_outbox.SendTypingState(""), 0);
    EXPECT_EQ(m_outbox.SendTypingState(nullptr), 0);
    EXPECT_TRUE(m_side.typing.empty());
}

TEST_F(ChatOutboxTest, ASentTextStartsTheTypingStatesAfresh)
{
    m_side.text = "a";
    // The first check sees new text and tells "typing". The other two see no change: the state
    // moves on to 3, and "stop" is told just once.
    m_outbox.CheckTyping();
    m_outbox.CheckTyping();
    m_outbox.CheckTyping();
    EXPECT_EQ(m_outbox.TypingState(), 3);
    EXPECT_EQ(m_side.typing, (std::vector<std::string>{"typing", "stop"})) << "a state is told once";
    m_outbox.SendDraft();
    EXPECT_EQ(m_outbox.TypingState(), 0);
    // The recorded window still holds "a" after the send. Starting again from state 0, the check
    // finds an unchanged text and goes straight to "stop", without "typing" before it.
    m_outbox.CheckTyping();
    EXPECT_EQ(m_side.typing, (std::vector<std::string>{"typing", "stop", "stop"}))
        << "the same text after a send is told as a stop again";
}

TEST_F(ChatOutboxTest, TheServersAnswersSettleTheWaitingTexts)
{
    m_side.text = "first";
    m_outbox.SendDraft();
    m_side.text = "second";
    m_outbox.SendDraft();
    ASSERT_EQ(m_side.sent.size(), 2u);
    // Taken after both sends, so that the two answers account for the whole difference.
    const int focused = m_side.focused;

    // The second text is answered first: the answer is matched by its id, not by the order of
    // sending.
    m_outbox.OnAck("msg_00010002_00002");
    EXPECT_EQ(vortest::StoredRecordTexts(kOwn, kPeer), std::vector<std::string>{m_side.sent[1]});
    // A refusal takes the text out of the queue, tells the user and allows sending again.
    m_outbox.OnRefused("msg_00010002_00001");
    EXPECT_EQ(m_sending.Waiting(), 0);
    EXPECT_EQ(m_side.notices.back(), "消息发送不成功!\r\n");
    EXPECT_TRUE(m_side.sendAllowed);
    EXPECT_EQ(m_side.focused, focused + 2);
    // A late acknowledgement finds no waiting text under this id, so the store must not change.
    m_outbox.OnAck("msg_00010002_00001");
    EXPECT_EQ(vortest::StoredRecordTexts(kOwn, kPeer).size(), 1u) << "a refused text is not stored";
}

TEST_F(ChatOutboxTest, AGroupsFirstAnswerShowsTheTextOnce)
{
    m_side.broadcasting = true;
    m_side.text = "hi all";
    m_outbox.SendDraft();
    // Reset by hand, so that a cleared draft at the end can only come from the group's answer.
    m_side.draft = WindowSide::Kept;
    // The recorded window does not start a wait of its own when a broadcast begins, so the test
    // sets both flags as a running broadcast would have them.
    m_side.groupWaits = true;
    m_side.running = true;

    m_outbox.OnGroupAck();
    // EndGroupWait has already returned true once, so this answer must not show the text again.
    m_outbox.OnGroupAck();
    ASSERT_EQ(m_side.groupShown.size(), 1u);
    // The line shows the time at which the text was sent, not the time of the answer, followed by
    // the markup kept from sending.
    EXPECT_EQ(m_side.groupShown[0], m_sending.SendTime().toStdString() + m_side.Markup("hi all"));
    EXPECT_FALSE(m_side.sendAllowed) << "more texts of the broadcast follow";
    EXPECT_EQ(m_side.draft, WindowSide::Cleared);
}

TEST_F(ChatOutboxTest, TheStyleSetLastStylesWhatIsSent)
{
    // Starts at zero, so no colour is set and the markup below has no color attribute.
    ChatFontStyle style{};
    std::snprintf(style.face, sizeof style.face, "Arial");
    style.size = 240;
    style.bold = 1;
    // Applies to texts sent from now on; what comes out is the font tag around the bold tag.
    m_outbox.SetStyle(style);
    EXPECT_TRUE(m_outbox.SendQuick("x", 1));
    ASSERT_EQ(m_side.sent.size(), 1u);
    EXPECT_EQ(Field(m_side.sent[0], "content"), "<font face=\"Arial\" size=\"240\"><b>x</b></font>");
    EXPECT_EQ(std::string(m_outbox.Style().face), "Arial");
}
