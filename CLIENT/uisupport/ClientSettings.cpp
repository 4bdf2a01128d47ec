/*
 * Holds the program's two settings objects and gives them their start-up state. The colour table
 * is filled first, then modes, product texts and web addresses, and the deployment switches come
 * last. Texts are written here as UTF-8 and stored as GBK, cut to each field's capacity.
 */
#include "ClientSettings.h"

#include "DeploymentSwitches.h"
#include "GbkText.h"
#include "WebSites.h"

#include <string_view>

ClientSettings g_ClientSettings;
GlobalSettings g_Settings;
char MeetingRoomWord[49] = "\xBD\xCC\xCA\xD2"; // "教室"

const char* const kBuiltInServerHost = "127.0.0.1";

namespace {

template <std::size_t N>
void SetText(char (&field)[N], std::string_view utf8)
{
    // N is deduced from the array itself, so the capacity passed on cannot disagree with the
    // field; a plain pointer does not compile here.
    GbkSafeCopy(field, N, Utf8ToGbk(utf8));
}

} // namespace

void LoadGlobalConfiguration()
{
    for (int i = 0; i < InterfaceColors::kCount; ++i)
        InterfaceColors::SetFromText(i, InterfaceColors::DefaultText(i));
    // Must follow the loop: it takes the frame colour out of the table just filled.
    g_ClientSettings.crFrameCopy = InterfaceColors::Get(InterfaceColors::kFrame);

    g_ClientSettings.nMainTabMode = 2;
    g_ClientSettings.nSearchOptionA = 3;
    g_ClientSettings.nSearchOptionB = 1;
    g_Settings.bAutoPopupMessage = 0;
    g_Settings.bWebLinkFlag = 0;

    SetText(g_ClientSettings.szProductName, "沃澜");
    SetText(g_ClientSettings.szAppTitle, "沃澜 ");
    SetText(g_ClientSettings.szTrayTipPrefix, "沃澜 ");
    // The community's web host is the configured home page; an empty setting means no web host.
    GbkSafeCopy(g_ClientSettings.szHomeUrl, sizeof g_ClientSettings.szHomeUrl, QStringToGbk(HomePageUrl()));
    GbkSafeCopy(g_ClientSettings.szTradeRoomUrl, sizeof g_ClientSettings.szTradeRoomUrl,
                QStringToGbk(ReadWebSites().tradeRoom));
    SetText(g_ClientSettings.szProductLine, "沃澜服装行业软件");
    SetText(g_ClientSettings.szShortName, "沃澜");
    SetText(g_ClientSettings.szProtocolProduct, "Vorlan");
    SetText(g_ClientSettings.szRunValueName, "Vorlan");
    SetText(g_ClientSettings.szRegistryKey, "Software\\Vorlan\\Vorlan");
    SetText(g_ClientSettings.szSearchLabel, "行业搜索");
    SetText(g_ClientSettings.szAboutNotice, "沃澜服装行业联盟 版权所有");
    // Writes a value to every field listed in its table, whatever the field held before.
    LoadDeploymentSwitches();
}
