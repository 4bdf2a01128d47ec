#pragma once

// What the call-message tests share: a signed-in user 10001 with the group-send right, three contacts in
// the group "friends" (alice, a woman, 10002; bob 10003; carol 10004), the program's pictures, and
// helpers that store call records and find the call windows.

#include "CallController.h"
#include "CallNewDlg.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "PresenceStatus.h"
#include "SkinListCtrl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <utility>
#include <vector>

namespace shelltest {

inline constexpr std::uint32_t kCallOwnUid = 10001;
inline constexpr std::uint32_t kAlice = 10002;
inline constexpr std::uint32_t kBob = 10003;
inline constexpr std::uint32_t kCarol = 10004;
inline constexpr std::uint32_t kStranger = 20000;
inline constexpr std::uint32_t kFriendsGroup = 250;

// A call record as the store keeps it, built field by field.
inline std::string CallText(const std::vector<std::pair<const char*, std::string>>& fields)
{
    char text[kCallRecordSize];
    CommandMessageBegin(text, sizeof text, "CAL");
    for (const auto& [key, value] : fields)
        CommandMessageAddField(text, sizeof text, key, value.c_str());
    return text;
}

// A received call (or, with request "back", a reply) from src.
inline std::string ReceivedCall(std::uint32_t src, const char* subject, const char* callid = "0123456789ABCDEF012",
                                const char* request = "go", const char* content = "hello")
{
    return CallText({{"tid", "cal_00000001"},
                     {"type", "html"},
                     {"src", std::to_string(src)},
                     {"dst", std::to_string(kCallOwnUid)},
                     {"timenow", "20261214093005"},
                     {"request", request},
                     {"callid", callid},
                     {"subject", QStringToGbk(QString::fromUtf8(subject))},
                     {"content", QStringToGbk(QString::fromUtf8(content))}});
}

// A sent call to the recipients in the order they were sent to: the last is "dst", the others the list.
inline std::string SentCall(const std::vector<std::uint32_t>& to, const char* subject,
                            const char* callid = "FEDCBA9876543210FED")
{
    std::vector<std::pair<const char*, std::string>> fields{{"tid", "cal_90000001"},
                                                            {"type", "html"},
                                                            {"src", std::to_string(kCallOwnUid)},
                                                            {"dst", std::to_string(to.back())},
                                                            {"timenow", "20261214100000"},
                                                            {"request", "go"},
                                                            {"callid", callid},
                                                            {"subject", subject},
                                                            {"content", "sent text"},
                                                            {"total", std::to_string(to.size())}};
    static const char* const keys[] = {"dst001", "dst002", "dst003", "dst004"};
    for (std::size_t i = 0; i + 1 < to.size() && i < 4; ++i)
        fields.emplace_back(keys[i], std::to_string(to[i]));
    return CallText(fields);
}

// The call windows as the user reaches them; the windows a case left open are closed at its end.
class CallWindowTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != m_dlg.get() && window->isVisible())
                window->close();
        }
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The user's way to the page: the menu button, then "呼叫信息".
    CCallPage& OpenCallPage()
    {
        ChooseFromMainMenu(dlg(), QStringLiteral("呼叫信息"));
        WaitFor([&] { return dlg().Calls().PageShown() && !QApplication::activePopupWidget(); }, 5000);
        return *dlg().Calls().Page();
    }

    static QString Cell(const QTreeWidget& list, int row, int column)
    {
        const QTreeWidgetItem* item = list.topLevelItem(row);
        return item ? item->text(column) : QString();
    }

    // A double click on a row, as the mouse gives it.
    static void DoubleClickRow(QTreeWidget& list, int row)
    {
        QTreeWidgetItem* item = list.topLevelItem(row);
        ASSERT_NE(item, nullptr);
        list.scrollToItem(item);
        UserDoubleClick(list.viewport(), list.visualItemRect(item).center());
    }

    // A visible top-level window of the class other than one already known.
    template <typename W>
    static W* Shown(const W* other = nullptr)
    {
        W* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<W*>(widget); window && window != other && window->isVisible())
                found = window;
        }
        return found;
    }

    template <typename W>
    static int CountShown()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<W*>(widget); window && window->isVisible())
                ++count;
        }
        return count;
    }

    static void Click(QPushButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static void SaveShot(QWidget& window, const char* name)
    {
        const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            EXPECT_TRUE(window.grab().save(folder + "/" + QString::fromLatin1(name)));
    }
};

// The signed-in user of the helpers above with the contacts and the program's pictures, without a server.
class CallTest : public CallWindowTest {
protected:
    void SetUp() override
    {
        CallWindowTest::SetUp();
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        // The first emoticon's picture, which the received-call viewer shows in place of its code.
        QDir().mkpath(m_home.path() + "/face");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VOR_BIN_DIR) + "/face/0.gif", m_home.path() + "/face/0.gif"));
        MakeWindow();
        dlg().ShowMainPanels(true);
        g_dwLoginUid = kCallOwnUid;
        dlg().SetLoginUid(kCallOwnUid);
        InitUserStore(kCallOwnUid);
        SetRecordText(dlg().m_ownUser.status, "online");
        dlg().m_ownUser.isGSM = 1;
        dlg().m_ownUser.maxGSM = 30;
        auto group = std::make_unique<UserRecord>();
        group->uid = kFriendsGroup;
        SetRecordText(group->nick, "friends");
        dlg().m_listGroups.push_back(std::move(group));
        AddContact(kAlice, "alice", "friends")->gender = 1;
        AddContact(kBob, "bob", "friends");
        AddContact(kCarol, "carol", "friends");
        dlg().InitContactTreeRoots();
        dlg().FillContactTree();
    }

    UserRecord* AddContact(std::uint32_t uid, const char* nick, const char* group = "")
    {
        return AddOnlineContact(dlg(), uid, nick, group);
    }

    static std::uint32_t Store(std::uint32_t folder, const std::string& text)
    {
        return SaveMessageRecord(kCallOwnUid, folder, text.c_str());
    }
};

} // namespace shelltest
