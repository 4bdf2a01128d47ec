#pragma once

// What the main window and login panel tests share: fakes of the window's neighbours that write one
// line each into a common log, a timer source that records the periods it is asked for, a fresh
// program home with its store, and the scripted server's report lines.

#include "BitmapRgnButton.h"
#include "ClientSettings.h"
#include "ClusterPacket.h"
#include "ContactsArea.h"
#include "FakeTimerSource.h"
#include "FixtureLog.h"
#include "IdleMonitor.h"
#include "InterfaceColors.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "NeighbourServices.h"
#include "PasswordProtection.h"
#include "ScriptedPrompter.h"
#include "ServerConnection.h"
#include "ServerFields.h"
#include "ServerOwner.h"
#include "SessionState.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

using Log = std::vector<std::string>;

using vortest::WaitFor;

// A contact on the main window's list, online, as the server's list would give it.
inline UserRecord* AddOnlineContact(CMainDlg& main, std::uint32_t uid, const char* nick, const char* group = "")
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    SetRecordText(record->group, group);
    SetRecordText(record->status, "online");
    record->presenceClass = kPresenceAvailable;
    return main.m_listContacts.emplace_back(std::move(record)).get();
}

// Runs what was queued for after the current handler (message boxes among it).
inline void RunQueued()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A double click as the window system delivers it: press, release, the double click, release.
inline void UserDoubleClick(QWidget* target, const QPoint& pos)
{
    QTest::mousePress(target, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(target, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(target, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(target, Qt::LeftButton, {}, pos);
}

// A click on one of the main window's bottom buttons; a test home has no skin pictures to size it by.
inline void ClickBottomButton(CMainDlg& main, int id)
{
    main.show();
    CBitmapRgnButton* button = main.ContactsArea().BottomButton(id);
    if (button->size().isEmpty())
        button->resize(24, 24);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The user's way to a main-menu command: a click on the menu button, then on the entry; the command runs
// once the menu has closed, from the event loop.
inline void ChooseFromMainMenu(CMainDlg& main, const QString& entry)
{
    // The user sees the window before reaching for its menu button.
    if (!main.isVisible()) {
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    ASSERT_FALSE(main.ContactsArea().BottomButton(1234)->size().isEmpty())
        << "the button's pictures are in the program home";
    QTest::mouseClick(main.ContactsArea().BottomButton(1234), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == entry) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    FAIL() << "no entry " << entry.toStdString();
}

// A menu's entries in order: the text, "-" for a separator, ">text" for a submenu.
inline std::vector<QString> MenuEntries(const QMenu& menu)
{
    std::vector<QString> entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            entries.push_back(QStringLiteral("-"));
        else if (action->menu() != nullptr)
            entries.push_back(QStringLiteral(">") + action->text());
        else
            entries.push_back(action->text());
    }
    return entries;
}

inline bool Contains(const Log& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

inline std::ptrdiff_t IndexOf(const Log& log, const std::string& line)
{
    const auto it = std::find(log.begin(), log.end(), line);
    return it == log.end() ? -1 : it - log.begin();
}

inline const char* IconName(TrayIconKind icon)
{
    switch (icon) {
    case TrayIconKind::Online:
        return "online";
    case TrayIconKind::Present:
        return "present";
    case TrayIconKind::Hidden:
        return "hidden";
    case TrayIconKind::Offline:
        return "offline";
    default:
        return "blank";
    }
}

class FakeTray : public IMainTray {
public:
    explicit FakeTray(Log& log) : m_log(log) {}
    void Add() override { m_log.push_back("tray add"); }
    void SetIcon(TrayIconKind icon) override
    {
        icons.push_back(icon);
        m_log.push_back(std::string("tray icon ") + IconName(icon));
    }
    void SetTip(const QString& text) override { tip = text; }
    void Delete() override { m_log.push_back("tray delete"); }
    void RegisterHotKeys() override { m_log.push_back("hot keys register"); }
    void UnregisterHotKeys() override { m_log.push_back("hot keys unregister"); }
    // Counted, not logged: timer 1023 asks once a second.
    void RegisterCaptureKeys() override { ++captureRegistrations; }
    bool IsShown() const override { return shown; }

    // Whether the desktop has a tray that shows the icon.
    bool shown = true;
    std::vector<TrayIconKind> icons;
    int captureRegistrations = 0;
    QString tip;

private:
    Log& m_log;
};

// Takes the connection's requests while it lives, in place of whatever took them before; a test's
// subclass overrides those it writes down.
class InstalledRequests : public CMainRequests {
public:
    InstalledRequests() : m_previous(SetMainRequests(this)) {}
    ~InstalledRequests() override { SetMainRequests(m_previous); }
    InstalledRequests(const InstalledRequests&) = delete;
    InstalledRequests& operator=(const InstalledRequests&) = delete;

private:
    CMainRequests* m_previous;
};

class FakePopup : public INotifyPopup {
public:
    explicit FakePopup(Log& log) : m_log(log) {}
    void Hide() override { m_log.push_back("popup hide"); }
    void Show(const PopupContent& content, bool activate) override
    {
        shown.push_back(content);
        activated.push_back(activate);
        m_log.push_back("popup show");
    }

    std::vector<PopupContent> shown;
    std::vector<bool> activated;

private:
    Log& m_log;
};

class FakePeers : public IPeerServices {
public:
    explicit FakePeers(Log& log) : m_log(log) {}
    void InitMediaHub(HWND) override { m_log.push_back("peers media hub"); }
    void SetEchoCancel(bool on) override { m_log.push_back(on ? "peers echo on" : "peers echo off"); }
    void DeleteMediaHub() override { m_log.push_back("peers delete media hub"); }
    void Start(std::uint32_t uid, HWND) override { m_log.push_back("peers start " + std::to_string(uid)); }
    void Stop() override { m_log.push_back("peers stop"); }
    void FexInit(std::uint32_t uid) override { m_log.push_back("peers fex init " + std::to_string(uid)); }
    void FexShutdown() override { m_log.push_back("peers fex shutdown"); }
    void StartChannel(std::uint32_t uid, HWND) override { m_log.push_back("peers channel " + std::to_string(uid)); }
    void StopChannel() override { m_log.push_back("peers channel stop"); }
    void SetUdpServerAddress(const char* address, std::uint16_t port) override
    {
        m_log.push_back("peers udp server " + std::string(address) + ":" + std::to_string(port));
    }
    void SetRelayServer(const char* address, int port) override
    {
        m_log.push_back("peers relay " + std::string(address) + ":" + std::to_string(port));
    }
    void ClearPeerLink(std::uint32_t uid) override { m_log.push_back("peers clear link " + std::to_string(uid)); }
    void StopReachabilityCheck(std::uint32_t uid) override
    {
        m_log.push_back("peers stop check " + std::to_string(uid));
    }
    void RemoveUserLink(std::uint32_t uid) override { m_log.push_back("peers remove user link " + std::to_string(uid)); }
    void CloseAllPeerLinks() override { m_log.push_back("peers close links"); }
    void CloseIdlePeerLinks() override { ++idleChecks; }
    bool OnNewPtp(const PeerStatusRecord& record) override
    {
        m_log.push_back("peers new ptp " + std::to_string(record.src));
        return true;
    }

    int idleChecks = 0;

private:
    Log& m_log;
};

class FakeGroups : public IGroupLibrary {
public:
    explicit FakeGroups(Log& log) : m_log(log) {}
    bool Exists() const override { return started; }
    void Start(const GroupLibraryStart& start) override
    {
        started = true;
        m_log.push_back("groups start " + std::to_string(start.loginUid));
    }
    void Stop() override
    {
        started = false;
        m_log.push_back("groups stop");
    }
    void SetPictureServer(const char* address, int port) override
    {
        m_log.push_back("groups picture server " + std::string(address) + ":" + std::to_string(port));
    }
    bool FindCluster(std::uint32_t majorId, std::uint32_t minorId) const override
    {
        return majorId == knownMajor && minorId == knownMinor;
    }
    int OnClusterPacket(const ClusterPacketBlock& block) override
    {
        packets.push_back(block.packet.tid);
        return 1;
    }
    int OnRequestAck(const ServerReplyRecord& reply) override
    {
        answers.push_back("ack " + std::string(reply.tid));
        return 1;
    }
    int OnRequestNak(const ServerReplyRecord& reply) override
    {
        answers.push_back("nak " + std::string(reply.tid) + " " + std::to_string(reply.value));
        return 1;
    }
    int OnMemberDetails(const UserInfoRecord& details) override
    {
        answers.push_back("inf " + std::string(details.tid) + " " + std::to_string(details.user.uid));
        return 1;
    }

    bool started = false;
    // The tids of the packets handed over, in order.
    std::vector<std::string> packets;
    // The answers to the library's requests, "ack <tid>", "nak <tid> <error>", "inf <tid> <uid>".
    std::vector<std::string> answers;
    std::uint32_t knownMajor = 0;
    std::uint32_t knownMinor = 0;

private:
    Log& m_log;
};

class FakeUpdater : public IUpdaterEntry {
public:
    explicit FakeUpdater(Log& log) : m_log(log) {}
    void CreateNewUserForm(HWND) override { m_log.push_back("updater form"); }
    void CreateDataModule() override { m_log.push_back("updater data module"); }
    int ShowNewUserForm(char* number, char* password, int size) override
    {
        m_log.push_back("updater new user");
        if (!answer)
            return 0;
        std::snprintf(number, static_cast<std::size_t>(size), "%s", newNumber.c_str());
        std::snprintf(password, static_cast<std::size_t>(size), "%s", newPassword.c_str());
        return 1;
    }
    std::string QueryServer(const std::string& text) override
    {
        m_log.push_back("updater query " + text);
        if (duringQuery)
            duringQuery();
        return shopReply;
    }

    bool answer = false;
    std::string shopReply;
    // What happens while the query waits for its answer.
    std::function<void()> duringQuery;
    std::string newNumber;
    std::string newPassword;

private:
    Log& m_log;
};

// The input hooks' last input on the test's clock: input happens when the test says so.
class FakeIdleMonitor : public IIdleMonitor {
public:
    int InstallInputHooks() override
    {
        ++installs;
        lastInput = GetTickCount();
        return hooks;
    }
    std::uint32_t GetLastInputTick() override { return lastInput; }
    int RemoveInputHooks() override
    {
        ++removals;
        return 1;
    }
    void Input() { lastInput = GetTickCount(); }

    int hooks = 1;
    int installs = 0;
    int removals = 0;
    std::uint32_t lastInput = 0;
};

// Time that moves only when told; every timer start is written down with its period.
class RecordingTimers : public CTimerSource {
public:
    explicit RecordingTimers(DWORD start = 100000) : m_fake(start), m_previous(SetTimerSource(this)) {}
    ~RecordingTimers() override { SetTimerSource(m_previous); }

    DWORD GetTickCount() override { return m_fake.GetTickCount(); }
    int StartTimer(QObject& target, UINT intervalMs) override
    {
        periods.push_back(intervalMs);
        return m_fake.StartTimer(target, intervalMs);
    }
    void StopTimer(QObject& target, int key) override { m_fake.StopTimer(target, key); }
    void Advance(DWORD ms) { m_fake.Advance(ms); }

    std::vector<UINT> periods;

private:
    CFakeTimerSource m_fake;
    CTimerSource* m_previous;
};

using ServerLog = vortest::FixtureLog;

// The messages the scripted server received so far that begin with prefix.
inline std::vector<std::string> ReceivedStarting(ServerLog& log, const char* prefix)
{
    std::vector<std::string> found;
    for (const std::string& message : log.Received()) {
        if (message.rfind(prefix, 0) == 0)
            found.push_back(message);
    }
    return found;
}

// A fresh program home and store, fresh settings and session values, a scripted prompter, hand-driven
// time and the fakes; MakeWindow builds the main window over them.
class MainWindowTest : public ::testing::Test {
protected:
    // homeName starts the name of the program home's folder.
    explicit MainWindowTest(const QString& homeName = QString()) : m_home(homeName) {}

    void SetUp() override
    {
        g_Settings = GlobalSettings();
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
        // No web host: a test that wants the community's pages names a local one.
        SetRecordText(g_ClientSettings.szHomeUrl, "");
        InterfaceColors::ResetDefaults();
        g_dwLoginUid = 0;
        g_bQuitting = 0;
        g_bContactsLoaded = 0;
        g_bRestartAfterExit = 0;
        g_first_open_list_store = 0;
        SetRecordText(g_szLoginStatus, "online");
        SetRecordText(g_szServerTime, "");
        SetServerIpText("127.0.0.1");
        SetPasswordProtection(&m_protection);
        VormmngStartup();
        VormmngSetRootFolder((m_home.path() + "/Users/").toUtf8().constData());
    }

    void TearDown() override
    {
        m_dlg.reset();
        // Windows the main window closed at its end go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseServerSocket();
        ClearKnownServerHosts();
        SetServerOwnerWindow(0);
        VormmngShutdown();
        VormmngFinish();
        SetPasswordProtection(DefaultPasswordProtection());
        g_bQuitting = 0;
    }

    CMainDlg& MakeWindow(IGroupLibrary* groupLibrary = nullptr) { return MakeWindow(&peers, groupLibrary); }

    // The window makes its own peer services, as the program does.
    CMainDlg& MakeWindowWithOwnPeerServices() { return MakeWindow(nullptr, nullptr); }

    CMainDlg& MakeWindow(IPeerServices* peerServices, IGroupLibrary* groupLibrary)
    {
        MainDlgServices services;
        services.tray = &tray;
        services.popup = &popup;
        services.peers = peerServices;
        services.groups = groupLibrary ? groupLibrary : &groups;
        services.updater = &updater;
        services.idle = idleMonitor;
        m_dlg = std::make_unique<CMainDlg>(nullptr, services);
        EXPECT_TRUE(m_dlg->Create());
        return *m_dlg;
    }

    CMainDlg& dlg() { return *m_dlg; }

    vortest::TempHome m_home;
    FakeProtection m_protection;
    RecordingTimers timers;
    CScriptedPrompter prompter;
    Log log;
    FakeTray tray{log};
    FakePopup popup{log};
    FakePeers peers{log};
    FakeGroups groups{log};
    FakeUpdater updater{log};
    FakeIdleMonitor idle;
    // What the next window asks for input times: the fake unless a test puts another in.
    IIdleMonitor* idleMonitor = &idle;
    std::unique_ptr<CMainDlg> m_dlg;
};

} // namespace shelltest
