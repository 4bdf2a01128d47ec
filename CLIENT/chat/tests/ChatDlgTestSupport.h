/*
 * Builds the surroundings that a chat window needs in a test: fakes for its connection and main
 * window, a temporary home with a message store, a clock and a prompter with stored answers. The
 * fakes note calls in lists, often as one short string, which the tests compare. In ChatDlgTest,
 * SetUp resets the global settings and starts the store, Open creates the window with pointers to
 * the fixture's fakes, and TearDown deletes the window before the store shuts down.
 */
#pragma once

// The chat window's neighbours as fakes, a fresh program home with its store and a clock the tests move.

#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "StoredRecords.h"
#include "TestSupport.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include <string>
#include <vector>

namespace chattest {

// Tests also write these uids out in expected strings such as "10002 share videos yes", so a
// change here has to be made there too.
constexpr std::uint32_t kOwnUid = 10001;
constexpr std::uint32_t kPeerUid = 10002;

// An absent field gives <missing>, which a test can tell from a field that is present but empty.
inline std::string Field(const std::string& msg, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return CommandMessageGetField(msg.c_str(), key, value, sizeof value) ? std::string(value) : "<missing>";
}

// User records hold GBK while the tests' literals are UTF-8, so names pass through here before
// SetRecordText.
inline std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// The drawn pictures of the program folder below folder ("skins", "skins/chat", ...), copied into the home as a
// fresh data folder gets them.
inline void CopyProgramPictures(const vortest::TempHome& home, const QString& folder)
{
    const QString from = QStringLiteral(VOR_BIN_DIR "/") + folder;
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Keeps the path below folder: with skins/chat, the file sub/a.png lands in
        // skins/chat/sub/a.png of the home.
        const QString target = home.file(folder + QStringLiteral("/") + QDir(from).relativeFilePath(file));
        // QFile::copy makes no folders, so the target's folder has to exist first. It does not
        // overwrite either; a file already there stays as it is.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

// A mouse event straight to a widget, with the buttons held after it.
inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // A left press has left in both button and held; its release has left in button and nothing in
    // held. sendEvent delivers before it returns, so the event may live on the stack.
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// With online false, server bytes, typing states, share controls, cancels and older file messages
// return 0 and are not noted. Signature requests, added contacts and probe answers are noted and
// succeed regardless.
class FakeTransport : public IChatTransport {
public:
    int SendToServer(const char* bytes, int count) override
    {
        if (!online)
            return 0;
        // Goes by the count and not by a terminating zero, so bytes with zeros inside are kept
        // whole.
        sent.emplace_back(bytes, static_cast<std::size_t>(count));
        return 1;
    }
    int SendTypingState(std::uint32_t peer, const char* state) override
    {
        if (!online)
            return 0;
        typing.push_back(std::to_string(peer) + " " + state);
        return 1;
    }
    int SendSignatureRequest(std::uint32_t peer, int askVersion) override
    {
        signatures.push_back(std::to_string(peer) + " " + std::to_string(askVersion));
        return 1;
    }
    int SendAddContact(std::uint32_t uid, int inBlacklist) override
    {
        adds.push_back(std::to_string(uid) + " " + std::to_string(inBlacklist));
        return 1;
    }

    // Talk controls as "<peer> <subcmd> <object> <request|yes|no>", cancels as "<peer> CRsend <object>".
    int SendShareControl(std::uint32_t peer, const char* subcmd, const char* object, int request, int yes) override
    {
        if (!online)
            return 0;
        // A request flag of 1 wins over yes. The flags 0, 1 for videos give "10002 share videos
        // yes"; 1, 0 give "10002 share videos request".
        shares.push_back(std::to_string(peer) + " " + subcmd + " " + object + " "
                         + (request == 1 ? "request" : yes ? "yes" : "no"));
        return 1;
    }
    int SendShareCancel(std::uint32_t peer, const char* object) override
    {
        if (!online)
            return 0;
        // Shares one list with the controls, which keeps the order in which both were sent.
        shares.push_back(std::to_string(peer) + " CRsend " + object);
        return 1;
    }
    // Older file messages as "<result> <mode> <offset> <change> <name><ext> <size>", or the result alone.
    int SendOlderFileMessage(std::uint32_t, const OlderFileMessage& m) override
    {
        if (!online)
            return 0;
        if (m.resultOnly)
            older.emplace_back(m.result);
        else
            older.push_back(std::string(m.result) + " " + std::to_string(m.mode) + " " + std::to_string(m.offset) + " "
                            + std::to_string(m.changeMode) + " " + m.fileName + m.fileExt + " "
                            + std::to_string(m.fileSize));
        return 1;
    }
    int SendProbeAnswer(std::uint32_t peer, const char* text, int direct, std::uint32_t address, int port) override
    {
        probes.push_back(std::to_string(peer) + " " + text + " " + std::to_string(direct) + " "
                         + std::to_string(address) + " " + std::to_string(port));
        return 1;
    }

    std::vector<std::string> older;
    bool online = true;
    std::vector<std::string> sent;
    std::vector<std::string> shares;
    std::vector<std::string> probes;
    std::vector<std::string> typing;
    std::vector<std::string> signatures;
    std::vector<std::string> adds;
};

class FakeHost : public IChatHost {
public:
    void RemoveChatWindow(std::uint32_t key) override { removed.push_back(key); }
    void FindOrRequestContact(std::uint32_t uid) override { looked.push_back(uid); }
    // At most one uid is a contact; the default 0 matches neither test user.
    bool IsContact(std::uint32_t uid) const override { return uid == contact; }
    bool IsBlacklisted(std::uint32_t uid) const override { return uid == black; }
    std::uint32_t OwnPresenceClass() const override { return ownPresence; }
    void OpenUserWindow(UserRecord* user) override { opened.push_back(user); }
    // A plain tool window stands for the card.
    QWidget* MakePeerCard(QWidget* chatWindow, UserRecord* user) override
    {
        cards.push_back(user);
        // The chat window owns the card as its parent, but closing the card deletes it earlier, so
        // a plain pointer to it must not be used after that.
        auto* card = new QWidget(chatWindow, Qt::Tool);
        card->setAttribute(Qt::WA_DeleteOnClose);
        card->resize(120, 80);
        return card;
    }
    void GroupPanelUpdateMember(UserRecord* user) override { groupPanelUpdates.push_back(user); }
    void CheckPeerPortrait(std::uint32_t uid) override { portraitChecks.push_back(uid); }
    std::string ChatAdAddress() const override { return adAddress; }
    IChatMediaHost* MediaHost() override { return media; }
    // Counts up before returning, so the first serial is 1.
    std::uint32_t NextTransferSerial() override { return ++transferSerial; }
    void TouchRecentContact(std::uint32_t uid) override { touched.push_back(uid); }
    void RefreshUserLink(std::uint32_t uid) override { refreshed.push_back(uid); }
    void RequestPeerLink(std::uint32_t uid, int kind) override { linkRequests.push_back(std::to_string(uid) + " " + std::to_string(kind)); }
    int UseMediaRelay(std::uint32_t uid, int open) override
    {
        relays.push_back(std::to_string(uid) + " " + std::to_string(open));
        return 1;
    }

    // Not owned. It stays null unless a test sets it before opening the window.
    IChatMediaHost* media = nullptr;
    std::uint32_t transferSerial = 0;
    std::vector<std::uint32_t> touched;
    std::vector<std::uint32_t> refreshed;
    std::vector<std::string> linkRequests;
    std::vector<std::string> relays;
    std::uint32_t contact = 0;
    std::uint32_t black = 0;
    std::uint32_t ownPresence = kPresenceAvailable;
    std::vector<std::uint32_t> removed;
    std::vector<std::uint32_t> looked;
    std::vector<UserRecord*> opened;
    std::vector<UserRecord*> cards;
    std::vector<UserRecord*> groupPanelUpdates;
    std::vector<std::uint32_t> portraitChecks;
    std::string adAddress;
};

// One run of a chat window with a peer, its store and its clock.
class ChatDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so whatever an earlier test left in them
        // is replaced here.
        g_Settings = GlobalSettings();
        g_Settings.nSendKey = 0;
        g_ClientSettings = ClientSettings();
        g_dwLoginUid = kOwnUid;
        VormmngStartup();
        // Comes before InitUserStore, so that the user's store is set up inside this test's own
        // home.
        VormmngSetRootFolder((m_home.path() + "/Users/").toUtf8().constData());
        InitUserStore(kOwnUid);
        m_peer.uid = kPeerUid;
        SetRecordText(m_peer.nick, Gbk("乙方"));
        SetRecordText(m_peer.status, "online");
        SetRecordText(m_peer.signContent, Gbk("忙着呢"));
        m_peer.presenceClass = kPresenceAvailable;
        m_peer.acceptsTypingNotice = 1;
    }

    void TearDown() override
    {
        // The window goes while the store still runs. If it was closed and deleted during the test
        // the pointer is null and nothing happens.
        delete m_dlg.data();
        VormmngShutdown();
        VormmngFinish();
        g_dwLoginUid = 0;
    }

    CChatDlg& Open()
    {
        // A second call replaces the pointer without deleting the old window, so a test that opens
        // again has to get rid of the first one.
        m_dlg = MakeChatWindow(kPeerUid, &m_peer, &m_host, &m_transport);
        return *m_dlg;
    }

    // A created chat window with a peer, its main window and its connection.
    static CChatDlg* MakeChatWindow(std::uint32_t uid, UserRecord* peer, IChatHost* host, IChatTransport* transport)
    {
        auto* dlg = new CChatDlg;
        // These are set before Create, so they are in place while the window is built. The caller
        // keeps the objects alive as long as the window.
        dlg->m_nAddr = uid;
        dlg->m_pPeer = peer;
        dlg->SetMainWnd(host);
        dlg->SetTransport(transport);
        // An ASSERT would return without a value, which this function cannot do.
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }

    void Type(const QString& text) { m_dlg->InputEdit()->insertPlainText(text); }

    QString History() const { return m_dlg->HistoryEdit()->toPlainText(); }

    // The records stored for the peer, oldest first.
    static std::vector<std::string> Records() { return vortest::StoredRecordTexts(kOwnUid, kPeerUid); }

    // The character format at the first place the text stands in the history.
    QTextCharFormat FormatOf(const QString& text) const
    {
        QTextDocument* document = m_dlg->HistoryEdit()->document();
        const QTextCursor found = document->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(document);
        // charFormat() describes the character before the cursor. For a text that starts at 5 the
        // cursor goes to 6 to read character 5.
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    }

    // These members outlive the window, because TearDown deletes it before they are destroyed.
    vortest::TempHome m_home;
    CFakeTimerSource m_clock{1000};
    CScriptedPrompter m_prompter;
    FakeTransport m_transport;
    FakeHost m_host;
    UserRecord m_peer;
    QPointer<CChatDlg> m_dlg;
};

} // namespace chattest
