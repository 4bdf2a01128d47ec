#include "OptionsController.h"

#include "AutoStart.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MainWindowEffects.h"
#include "MessageBoxes.h"
#include "OptionsHost.h"
#include "ServerFields.h"
#include "ServerParameters.h"
#include "SetSheet.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOptions, "vorlan.main.options")

namespace {

constexpr UINT IDS_PORT_ERROR = 32906;
constexpr UINT IDS_ERROR_CAPTION = 32841;

void FillGeneralPage(COptionGeneralDlg& page)
{
    const GlobalSettings& s = g_Settings;
    page.m_bAlwaysOnTop = s.bAlwaysOnTop;
    page.m_bAutoStart = s.bAutoStart;
    page.m_bAutoPopupMessage = s.bAutoPopupMessage;
    page.m_bHideLogin = s.bHideLogin;
    page.m_bRefuseUnknown = s.bRefuseUnknown;
    page.m_bShowPicture = s.bShowPicture;
    page.m_bHotKey = s.bHotKey;
    page.m_bSoundOn = s.bSoundOn;
    page.m_bLeaveIdle = s.bLeaveIdle;
    page.m_nIdleMinutes = s.nIdleMinutes;
    page.m_bAutoLogin = s.bAutoLogin;
}

void FillNetPage(COptNetPage& page)
{
    // The server in use, not the configured one the next login starts from.
    page.m_strServerHost = GbkToQString(g_strSrvIp);
    page.m_strTcpPort = QString::number(g_wSrvPort);
    page.m_strUdpPort = QString::number(g_wSrvUdpPort);
    page.m_strSmsSerial = QString::number(g_dwSmsSerial);
}

// Takes a sheet value into a setting; true when it changed.
bool TakeValue(int& setting, int value)
{
    const bool changed = setting != value;
    setting = value;
    return changed;
}

// The options that are stored only when the user changed them, in their order.
void ApplyChangedFlags(const COptionGeneralDlg& page, std::uint32_t uid)
{
    GlobalSettings& s = g_Settings;
    const std::pair<int*, std::pair<int, const char*>> flags[] = {
        {&s.bHideLogin, {page.m_bHideLogin, "enable_hide_login"}},
        {&s.bRefuseUnknown, {page.m_bRefuseUnknown, "enable_refuse_unknown_message"}},
        {&s.bShowPicture, {page.m_bShowPicture, "enable_show_picture"}},
        {&s.bHotKey, {page.m_bHotKey, "enable_hot_key"}},
        {&s.bSoundOn, {page.m_bSoundOn, "enable_sound"}},
    };
    for (const auto& [setting, change] : flags) {
        if (TakeValue(*setting, change.first))
            SetBoolParam(uid, change.second, *setting);
    }
}

} // namespace

COptionsController::COptionsController(QWidget& window, IOptionsHost& host, IMainTray& tray)
    : m_window(window), m_host(host), m_tray(tray)
{
}

void COptionsController::Show()
{
    CSetSheet sheet(&m_window);
    COptionGeneralDlg& general = sheet.GeneralPage();
    COptNetPage& net = sheet.NetPage();
    FillGeneralPage(general);
    general.m_bWebAds = m_host.WebAdsOn();
    FillNetPage(net);
    // The hot keys follow their box at once, whatever the sheet's end.
    general.onHotKeyClicked = [this](bool on) {
        if (on)
            m_tray.RegisterHotKeys();
        else
            m_tray.UnregisterHotKeys();
    };
    if (sheet.DoModal() != QDialog::Accepted)
        return;

    if (net.m_bChanged) {
        // The server fields are checked before anything is applied, so a refused port changes nothing.
        const std::string host = QStringToGbk(net.m_strServerHost);
        const std::string tcp = QStringToGbk(net.m_strTcpPort);
        const std::string udp = QStringToGbk(net.m_strUdpPort);
        const std::string sms = QStringToGbk(net.m_strSmsSerial);
        // A refused port keeps the address and ports as they were; every other change of the sheet is taken.
        if (SaveServerParameters(host.c_str(), tcp.c_str(), udp.c_str(), sms.empty() ? nullptr : sms.c_str())) {
            // The next connection goes to the new address; the running one stays as it is.
            SetServerIpText(host.c_str());
        } else {
            qCWarning(lcOptions) << "server parameters refused or not stored";
            ResMessageBox(IDS_PORT_ERROR, IDS_ERROR_CAPTION, &m_window, MB_OK);
        }
        if (!net.ApplyProxy())
            qCWarning(lcOptions) << "proxy settings not stored";
    }
    ApplyGeneralOptions(general);
}

void COptionsController::ApplyGeneralOptions(const COptionGeneralDlg& page)
{
    GlobalSettings& s = g_Settings;
    const std::uint32_t uid = g_dwLoginUid;
    const int wasOnTop = s.bAlwaysOnTop;
    if (TakeValue(s.bAlwaysOnTop, page.m_bAlwaysOnTop)) {
        SetBoolParam(uid, "enable_always_top", s.bAlwaysOnTop);
        m_host.SetTopMost(wasOnTop == 0);
    }
    if (TakeValue(s.bAutoLogin, page.m_bAutoLogin)) {
        VormmngCloseSettings(uid, 1);
        SetBoolParam(0, "enable_auto_login", s.bAutoLogin);
    }
    s.bAutoPopupMessage = page.m_bAutoPopupMessage;
    SetBoolParam(uid, "auto_popup_user_message", s.bAutoPopupMessage);
    s.bAutoStart = page.m_bAutoStart;
    if (!SetAutoStart(g_ClientSettings.szRunValueName, s.bAutoStart))
        qCWarning(lcOptions) << "the start with the session could not be changed";
    ApplyChangedFlags(page, uid);
    if (page.m_bWebAds != m_host.WebAdsOn())
        m_host.SetWebAdsOn(page.m_bWebAds);
    s.bShowQuickSearch = page.m_bShowQuickSearch;
    m_host.LayoutPanels();
    SetBoolParam(uid, "is_show_qsearch", s.bShowQuickSearch);
    SetBoolParam(uid, "is_save_msg", s.bSaveMessages);
    SetBoolParam(uid, "auto_hide_window", page.m_bAutoHideWindow);
    s.bLeaveIdle = page.m_bLeaveIdle;
    s.nIdleMinutes = page.m_nIdleMinutes;
    SetBoolParam(uid, "is_set_leave_idle", s.bLeaveIdle);
    SetIntParam(uid, "tm_of_leave_idle", s.nIdleMinutes);
}
