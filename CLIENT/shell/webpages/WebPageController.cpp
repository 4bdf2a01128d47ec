/*
 * Opens the find, broadcast and present pages in windows of their own. The find and broadcast
 * windows are held by QPointer, which turns null when a window is deleted, so the next open call
 * makes a new one instead of touching the old. The present dialog lives only for the length of its
 * call.
 */
#include "WebPageController.h"

#include "AppFolder.h"
#include "BroadcastInfoDlg.h"
#include "ClientSettings.h"
#include "PresentDlg.h"
#include "PrivateProfile.h"
#include "SearchController.h"
#include "UserLists.h"
#include "UserRecord.h"
#include "WebFindDlg.h"
#include "WebSites.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <string>

Q_LOGGING_CATEGORY(lcWebPages, "vorlan.main.webpages")

namespace {

constexpr int kSideLeftPanelWidth = 180;
constexpr int kSideBottomBarHeight = 40;
constexpr int kPresentWidth = 400;
constexpr int kPresentHeight = 340;

// A size of the present dialog from the program's configuration; a missing, empty or unusable value keeps
// the default.
int PresentSize(const char* key, int fallback)
{
    const std::string file = GetAppPath("VorlanConfig.ini");
    char value[10] = {};
    // The buffer takes 9 characters and the terminator, ample for a size in pixels.
    GetPrivateProfileString("hj78", key, "", value, sizeof value, file.c_str());
    if (value[0] == '\0')
        return fallback;
    // atoi reads leading digits only: "400px" gives 400, "abc" gives 0 and falls back to the
    // default, as does "-5".
    const int size = std::atoi(value);
    if (size <= 0) {
        qCInfo(lcWebPages) << "present dialog" << key << "of" << value << "is no size; the default stays";
        return fallback;
    }
    return size;
}

} // namespace

CWebPageController::CWebPageController(const CUserLists& lists, CSearchController& search)
    : m_lists(lists), m_search(search)
{
}

// A non-zero bMenuOptionC switches the command off altogether; after that only a bMenuOptionA of
// exactly 1 leads to the search sheet.
void CWebPageController::OnFindUser()
{
    if (!g_ClientSettings.bMenuOptionC)
        return;
    if (g_ClientSettings.bMenuOptionA != 1) {
        OpenWebFind();
        return;
    }
    m_search.OpenSearchSheet();
}

void CWebPageController::OpenWebFind()
{
    if (m_webFind) {
        m_webFind->Activate();
        return;
    }
    auto* window = new CWebFindDlg;
    m_webFind = window;
    window->Create();
    window->show();
    window->Activate();
}

void CWebPageController::CloseWebFind()
{
    // Deleting null does nothing, so this may be called with no window open; the QPointer clears
    // itself.
    delete m_webFind.data();
}

CWebFindDlg* CWebPageController::WebFindWindow() const
{
    return m_webFind;
}

CBroadcastInfoDlg* CWebPageController::OpenBroadcastInfo(const QString& address)
{
    // An existing window is refreshed and brought forward; address is used only for a new one.
    if (m_broadcastInfo) {
        m_broadcastInfo->Refresh();
        m_broadcastInfo->raise();
        m_broadcastInfo->ShowSoon();
        return m_broadcastInfo;
    }
    auto* window = new CBroadcastInfoDlg;
    window->SetUrl(address);
    // The window is remembered only once Create has succeeded, so after a failure the next call
    // starts afresh.
    if (!window->Create()) {
        qCWarning(lcWebPages) << "the broadcast page window could not be made";
        delete window;
        return nullptr;
    }
    m_broadcastInfo = window;
    window->SetTitle(QStringLiteral("广播信息"));
    window->show();
    window->raise();
    window->ShowSoon();
    return window;
}

void CWebPageController::DestroyBroadcastInfoWindow()
{
    delete m_broadcastInfo.data();
}

CBroadcastInfoDlg* CWebPageController::BroadcastInfoWindow() const
{
    return m_broadcastInfo;
}

// Returns 0 without a dialog for a uid that is neither contact nor stranger, or when no address
// can be built; otherwise blocks in exec until the dialog closes.
int CWebPageController::OpenPresentDialog(QWidget* parent, std::uint32_t uid)
{
    const UserRecord* user = m_lists.FindContactOrStranger(uid);
    if (!user)
        return 0;
    const int width = PresentSize("present_dlg_width", kPresentWidth);
    const int height = PresentSize("present_dlg_height", kPresentHeight);
    QString address;
    if (!BuildPresentUrl(&address, uid)) {
        qCInfo(lcWebPages) << "no present page is configured";
        return 0;
    }
    CPresentDlg dialog(parent);
    dialog.SetUrl(address);
    dialog.SetSize(width, height);
    dialog.SetTitle(QStringLiteral("赠送子弹"));
    dialog.exec();
    return 1;
}

void CWebPageController::SetupSideWebPage()
{
    g_ClientSettings.nLeftPanelWidth = kSideLeftPanelWidth;
    g_ClientSettings.nBottomBarHeight = kSideBottomBarHeight;
}
