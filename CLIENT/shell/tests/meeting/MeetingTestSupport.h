#pragma once

// A client signed in to the scripted server enters fixture rooms the way a user does: the main menu's
// conference entry, the lobby, a double click on the room. The server's conference side answers over
// the same port, by TCP and by its UDP conference link; the other members are the server's, without a
// client of their own.

#include "CameraBackend.h"
#include "ChatRichEd.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MeetingController.h"
#include "MeetRoomListDlg.h"
#include "PanelTestSupport.h"
#include "PeerUdpChannel.h"
#include "PrivateProfile.h"
#include "TestPatternCamera.h"
#include "UdpTestPeer.h"
#include "VideoMeetDlg.h"
#include "WhiteBoardPage.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>

namespace meettest {

using namespace shelltest;
using peertest::Loopback;

constexpr DWORD kRoom = 801;
constexpr DWORD kUpwardsRoom = 802;
// A room behind a password, one whose host admits newcomers, and one the signed-in user (10001) hosts.
constexpr DWORD kPasswordRoom = 803;
constexpr DWORD kApplyRoom = 804;
constexpr DWORD kOwnRoom = 805;

const char kRooms[] = R"({"rooms": [
    {"mtid": 801, "title": "设计室", "note": "本季新款", "hosts": [10005], "members": [10006]},
    {"mtid": 802, "title": "../../x", "note": "n", "hosts": [], "members": []},
    {"mtid": 803, "title": "密室", "note": "p", "hosts": [], "members": [10006], "password": "s3cret"},
    {"mtid": 804, "title": "洽谈室", "note": "a", "hosts": [10005], "members": [], "apply": true},
    {"mtid": 805, "title": "本人教室", "note": "o", "hosts": [10001], "members": [10006, 10007]}]})";

// Acts once on the first modal dialog of that name, from inside its own event loop.
class ModalAnswer {
public:
    ModalAnswer(const QString& name, std::function<void(QDialog&)> act) : m_name(name), m_act(std::move(act))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != m_name)
                return;
            m_poll.stop();
            ++m_count;
            m_act(*dialog);
        });
        m_poll.start();
    }
    int Count() const { return m_count; }

private:
    QString m_name;
    std::function<void(QDialog&)> m_act;
    QTimer m_poll;
    int m_count = 0;
};

inline QPushButton* ButtonOf(QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

class MeetingWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH);
        SetUdpChannelBinding(Loopback(), 0);
        m_previousCamera = SetVideoCameraBackend(std::make_shared<CTestPatternCameras>());
        QFile file(m_home.path() + "/rooms.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RoomsJson());
        file.close();
        server = std::make_unique<vortest::Fixture>("main_server.py",
                                                    QStringList{"--udp", "--rooms", file.fileName()});
        ASSERT_TRUE(server->started());
        serverLog = std::make_unique<ServerLog>(*server);
    }
    void TearDown() override
    {
        m_dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetVideoCameraBackend(m_previousCamera);
        SetUdpChannelBinding(0, UDP_CHANNEL_FIRST_PORT);
        g_ClientSettings.bMenuExtras = 0;
        SetWhiteBoardLibraryPath({});
        MainWindowTest::TearDown();
    }

    // The rooms the scripted conference side serves.
    virtual const char* RoomsJson() const { return kRooms; }

    void SignIn() { SignIn(server->port(), "10001"); }
    // channelDelayPassed: the main window's delayed start of the peer channel has come.
    void SignIn(quint16 port, const char* uid, bool channelDelayPassed = true)
    {
        g_ClientSettings.bMenuExtras = 1;
        // The menu button is as big as its pictures.
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        MakeWindowWithOwnPeerServices();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1 && g_bContactsLoaded == 1; }));
        if (!channelDelayPassed)
            return;
        dlg().SetTimer(TIMER_RELEASE_HELD, 1011);
        timers.Advance(1011);
        ASSERT_TRUE(WaitFor([&] { return UdpChannelStarted(); }));
    }

    // The main menu's "网络教室", then a double click on the room in the lobby.
    void EnterRoom(DWORD roomId)
    {
        ASSERT_NO_FATAL_FAILURE(OpenLobby());
        ASSERT_NO_FATAL_FAILURE(PickRoom(roomId));
    }
    void OpenLobby()
    {
        ASSERT_NO_FATAL_FAILURE(ChooseFromMainMenu(dlg(), QStringLiteral("网络教室")));
        ASSERT_TRUE(WaitFor([&] { return dlg().Meetings().List() && dlg().Meetings().List()->ListComplete(); }));
    }
    void PickRoom(DWORD roomId)
    {
        QListWidget* list = dlg().Meetings().List()->RoomList();
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::UserRole).toUInt() == roomId)
                item = list->item(i);
        }
        ASSERT_NE(item, nullptr);
        dlg().Meetings().List()->show();
        UserDoubleClick(list->viewport(), list->visualItemRect(item).center());
    }

    CVideoMeetDlg* Room(DWORD roomId) { return dlg().Meetings().FindRoom(roomId); }

    // The room window with the conference link logged in.
    CVideoMeetDlg* EnterAndLogIn(DWORD roomId)
    {
        EnterRoom(roomId);
        EXPECT_TRUE(WaitFor([&] { return Room(roomId) && Room(roomId)->udpLoggedIn == 1; }));
        return Room(roomId);
    }

    // The own room (10001 hosts it), entered and listed.
    CVideoMeetDlg* EnterOwnRoom()
    {
        CVideoMeetDlg* room = EnterAndLogIn(kOwnRoom);
        EXPECT_TRUE(room && WaitFor([&] { return room->memberCount == 3; }));
        return room;
    }
    // Chooses an entry of the room's menu bar with the mouse.
    static void ChooseFromRoomMenu(CVideoMeetDlg& room, const QString& menuTitle, const QString& entry)
    {
        QMenuBar* bar = room.MenuBar();
        QAction* top = nullptr;
        for (QAction* action : bar->actions()) {
            if (action->text() == menuTitle)
                top = action;
        }
        ASSERT_NE(top, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu* menu = top->menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                const QPoint at = menu->actionGeometry(action).center();
                QTest::mouseMove(menu, at);
                QTest::mouseClick(menu, Qt::LeftButton, {}, at);
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }

    // Whether a report line that starts with prefix came (in any order with the others).
    bool Reported(const QByteArray& prefix)
    {
        return WaitFor([&] {
            const std::vector<QByteArray>& lines = serverLog->Lines();
            return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) { return line.startsWith(prefix); });
        });
    }
    bool ReportedNow(const QByteArray& prefix)
    {
        const std::vector<QByteArray>& lines = serverLog->Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) { return line.startsWith(prefix); });
    }
    void Control(const QByteArray& line, const QByteArray& done)
    {
        serverLog->Control(line);
        ASSERT_FALSE(serverLog->WaitLine("DONE " + done).isEmpty()) << line.constData();
    }
    static QString ViewText(CVideoMeetDlg& room) { return room.TextView()->toPlainText(); }
    static QPoint PointOf(const QTextEdit& edit, int position)
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(position);
        return edit.cursorRect(cursor).center() + QPoint(2, 0);
    }
    static void ClickText(CChatRichEd& view, const QString& text)
    {
        const int at = view.toPlainText().lastIndexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        const QPoint point = PointOf(view, at + 1);
        QTest::mouseMove(view.viewport(), point);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    }

    // Types into the room's input box and presses its send button.
    static void Say(CVideoMeetDlg& room, const QString& text)
    {
        room.InputBox()->setFocus();
        QTest::keyClicks(room.InputBox(), text);
        QTest::mouseClick(room.SendButton(), Qt::LeftButton);
    }
    std::unique_ptr<vortest::Fixture> server;
    std::unique_ptr<ServerLog> serverLog;
    std::shared_ptr<IVideoCameraBackend> m_previousCamera;
};

} // namespace meettest
