/*
 * Turns command ids from the main window's buttons and menus into calls on the controllers or on
 * the window itself. OnMainMenu builds the main menu from a table and hands it to
 * PopupCommandMenu, which sends the chosen id back through OnCommand. Buttons and menu entries
 * thus share one switch, and a new entry needs both a table row and a case. Ids the switch does
 * not know are offered to the tree menu controller before they are logged.
 */
#include "MainDlg.h"

#include "AboutDlg.h"
#include "AvWizardCommand.h"
#include "BitmapRgnButton.h"
#include "BriefcaseController.h"
#include "CallController.h"
#include "ClientSettings.h"
#include "ContactsArea.h"
#include "DetailsController.h"
#include "DialPadController.h"
#include "DiscussController.h"
#include "EdgeDock.h"
#include "GbkText.h"
#include "MediaController.h"
#include "MeetingController.h"
#include "MenuIcon.h"
#include "MenuXP.h"
#include "OptionsController.h"
#include "SmsController.h"
#include "TrayController.h"
#include "UserCardController.h"
#include "TreeMenuController.h"
#include "UserInfoDlg.h"
#include "VormmngHistory.h"
#include "WebPageController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommands, "vorlan.main.commands")

namespace {

// The button ids 1234, 1206, 1231, 1232, 1972 and 1442 stand as plain numbers in
// MainDlgBottomButtons.cpp, so a change to one has to be made in both places.
constexpr unsigned ID_MAIN_MENU = 1234;
constexpr unsigned ID_OWN_CARD = 40002;
constexpr unsigned ID_OPTIONS = 40003;
constexpr unsigned ID_ABOUT = 40004;
constexpr unsigned ID_MESSAGE_MANAGER = 40013;
constexpr unsigned ID_AV_WIZARD = 40014;
constexpr unsigned ID_RESTORE_WINDOW = 40015;
constexpr unsigned ID_OWN_LOGO = 40020;
constexpr unsigned ID_FIND_USERS = 1206;
constexpr unsigned ID_ADD_FRIEND = 32796;
constexpr unsigned ID_OWN_DETAILS = 40017;
constexpr unsigned ID_SMS_RECORDS = 40030;
constexpr unsigned ID_SHOW_QUICK_SEARCH = 3024;
constexpr unsigned ID_HIDE_QUICK_SEARCH = 3025;
constexpr unsigned ID_BRIEFCASE = 40031;
constexpr unsigned ID_CALL_PAGE = 40032;
constexpr unsigned ID_MEETING_LIST = 40008;
constexpr unsigned ID_MEETING_BUTTON = 1232;
constexpr unsigned ID_DIAL_PAD = 1442;
constexpr unsigned ID_NOTICES = 1231;
constexpr unsigned ID_START_DISCUSSION = 40007;
// The last two rows of kMainMenu repeat this id and ID_CHANGE_USER as plain numbers; keep them
// equal.
constexpr unsigned ID_EXIT = 40000;
constexpr unsigned ID_CHANGE_USER = 40016;
constexpr unsigned ID_ADMIN_PROGRAM = 1233;
constexpr unsigned ID_HOME_PAGE = 1972;
constexpr unsigned ID_SEND_SMS = 32895;
constexpr unsigned ID_SEND_SMS_TO_GROUP = 32896;
// Commands no menu of the main window carries; other windows send them.
constexpr unsigned ID_REFRESH_FRIENDS = 40041;
constexpr unsigned ID_IP_PHONE = 40042;
constexpr unsigned ID_HELP_PAGE = 40043;

struct MainMenuRow {
    unsigned id; // 0 for a separator
    // Null for a separator, and for the entry whose label MainMenuText puts together at run time.
    const char* text;
    // The row is left out of the menu when bMenuExtras is off.
    bool extrasOnly;
    unsigned icon; // 0: none
};

// The main menu; the conference entries need the menu extras of the configuration.
constexpr MainMenuRow kMainMenu[] = {
    {ID_MEETING_LIST, nullptr, true, 515},
    {ID_AV_WIZARD, "音视频调节", true, 598},
    {0, nullptr, true, 0},
    {ID_MESSAGE_MANAGER, "消息管理器", false, 375},
    {ID_SMS_RECORDS, "短信发送记录", false, 0},
    {ID_CALL_PAGE, "呼叫信息", false, 0},
    {ID_BRIEFCASE, "我的公文包", false, 0},
    {ID_START_DISCUSSION, "发起多人讨论组", true, 209},
    {0, nullptr, false, 0},
    {ID_OWN_CARD, "个人名片", false, 373},
    {ID_OWN_DETAILS, "修改详细资料", false, 723},
    {ID_OWN_LOGO, "修改我的LOGO", false, 771},
    {0, nullptr, false, 0},
    {ID_OPTIONS, "系统参数", false, 255},
    {0, nullptr, false, 0},
    {40016, "注销用户", false, 722},
    {40000, "退出", false, 254},
};

QString MainMenuText(const MainMenuRow& row, bool callPageShown)
{
    // The call page's entry leads back to the contacts while the page is shown.
    if (row.id == ID_CALL_PAGE && callPageShown)
        return QStringLiteral("好友列表");
    if (row.text)
        return QString::fromUtf8(row.text);
    // Only the ID_MEETING_LIST row gets here, since separators are added without asking for a
    // text. Another entry with a null text would take the same label.
    return QStringLiteral("网络%1").arg(GbkToQString(RecordText(MeetingRoomWord)));
}

} // namespace

void CMainDlg::OnCommand(unsigned id)
{
    switch (id) {
    case ID_MAIN_MENU:
        OnMainMenu();
        break;
    case ID_OWN_CARD:
        m_ctl.userCards->ShowOwn();
        break;
    case ID_OPTIONS:
        m_ctl.options->Show();
        break;
    case ID_ABOUT:
        ShowAbout();
        break;
    case ID_AV_WIZARD:
        m_ctl.media->OpenAvWizard(this);
        break;
    case ID_MESSAGE_MANAGER:
        // A failure is only logged; the user sees no message.
        if (!VormmngShowHistory(LoginUid(), 0, m_ctl.treeMenus->HistoryNames()))
            qCWarning(lcCommands) << "the message records could not be opened";
        break;
    case ID_OWN_LOGO:
        SetHeaderPortrait(this);
        break;
    case ID_OWN_DETAILS:
        m_ctl.details->OpenOwnDetails();
        break;
    case ID_FIND_USERS:
    case ID_ADD_FRIEND:
        m_ctl.webPages->OnFindUser();
        break;
    case ID_RESTORE_WINDOW:
        m_ctl.edgeDock->Restore();
        break;
    case ID_SMS_RECORDS:
        m_ctl.sms->Open();
        break;
    case ID_SHOW_QUICK_SEARCH:
        OnShowQuickSearch();
        break;
    case ID_HIDE_QUICK_SEARCH:
        OnHideQuickSearch();
        break;
    case ID_BRIEFCASE:
        m_ctl.briefcase->Open();
        break;
    case ID_CALL_PAGE:
        // Toggles the page: while it is shown, PageShown() is true and ShowPage(false) leads back
        // to the contacts, matching the label MainMenuText gives the entry.
        m_ctl.calls->ShowPage(!m_ctl.calls->PageShown());
        break;
    case ID_DIAL_PAD:
        m_ctl.dialPad->Run();
        break;
    case ID_MEETING_LIST:
    case ID_MEETING_BUTTON:
        m_ctl.meetings->OpenList();
        break;
    case ID_NOTICES:
        OpenNextNotice();
        break;
    case ID_START_DISCUSSION:
        m_ctl.discussions->Start();
        break;
    case ID_EXIT:
        OnExit();
        break;
    case ID_CHANGE_USER:
        m_ctl.trayControl->ChangeUser(1);
        break;
    case ID_ADMIN_PROGRAM:
        m_ctl.trayControl->OnAdminProgram();
        break;
    case ID_HOME_PAGE:
        m_ctl.trayControl->OnHomePage();
        break;
    case ID_SEND_SMS:
    case ID_SEND_SMS_TO_GROUP:
        m_ctl.trayControl->OnSendTextMessageCmd();
        break;
    case ID_REFRESH_FRIENDS:
        m_ctl.trayControl->OnRefreshFriendList();
        break;
    case ID_IP_PHONE:
        m_ctl.trayControl->OnIpPhone();
        break;
    case ID_HELP_PAGE:
        m_ctl.trayControl->OnHelpPage();
        break;
    default:
        // The cases above win over the tree menus, so a tree command must not reuse one of their
        // ids. A true result means the controller took the command.
        if (m_ctl.treeMenus->OnTreeMenuCommand(id))
            break;
        qCInfo(lcCommands) << "command" << id << "has no window in this build";
        break;
    }
}

void CMainDlg::OnMainMenu()
{
    // Allocated on the heap because popup() returns while the menu is still open; WA_DeleteOnClose
    // frees it once it closes.
    auto* menu = new CMenuXP(this);
    menu->setObjectName(QStringLiteral("mainMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MainMenuRow& row : kMainMenu) {
        // With the extras off, four rows drop out. The first separator is one of them, so the menu
        // then starts with the message manager and not with a line.
        if (row.extrasOnly && !g_ClientSettings.bMenuExtras)
            continue;
        if (row.id == 0)
            menu->AppendSeparator();
        else
            menu->AppendItem(row.id, MainMenuText(row, m_ctl.calls->PageShown()), MenuIcon(row.icon));
    }
    // Without the button the menu opens at the mouse pointer. Otherwise its bottom edge lies 3
    // pixels below the button's top, slightly overlapping it.
    const CBitmapRgnButton* button = m_ctl.contactsArea->BottomButton(static_cast<int>(ID_MAIN_MENU));
    PopupCommandMenu(*menu, button ? button->mapToGlobal(QPoint(0, 3)) : QCursor::pos());
}

// Expects a fresh menu each time: every call adds a connection, so a menu passed twice would run
// its chosen command twice. The caller keeps charge of the menu's lifetime, and the menu has to
// outlive this call because popup() does not wait.
void CMainDlg::PopupCommandMenu(CMenuXP& menu, const QPoint& bottomLeft)
{
    // The command runs once the menu has closed, so a modal window it opens is not nested in the menu.
    connect(&menu, &COwnerDrawMenu::MenuCommand, this, [this](int id) {
        // The id is copied into the queued call, which therefore needs nothing from the menu, even
        // if that has been deleted by then.
        QMetaObject::invokeMethod(this, [this, id] { OnCommand(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
    });
    // popup() takes the top left corner, so the height is subtracted: a bottom at y 700 and a
    // height of 300 put the top at 400. sizeHint() serves because the menu has not been shown and
    // has no final size yet.
    menu.popup(QPoint(bottomLeft.x(), bottomLeft.y() - menu.sizeHint().height()));
}

void CMainDlg::ShowAbout()
{
    // Can live on the stack because exec() returns only after the window is closed.
    CAboutDlg about(this);
    about.exec();
}
