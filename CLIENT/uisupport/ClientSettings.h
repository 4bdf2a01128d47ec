#pragma once

#include "InterfaceColors.h"

#include <cstdint>

// The program's fixed product texts, switches and layout values. Texts are GBK, each with its capacity.
// The ten interface colours live in InterfaceColors; the frame colour copy is entry 0 taken at start-up.
struct ClientSettings {
    int nStripCapacity = 3;
    char szProductName[33] = {};
    char szAppTitle[33] = {};
    // Leads the tray tip, before the own nick.
    char szTrayTipPrefix[33] = {};
    char szHomeUrl[101] = {};
    // The operator's page that the conference lobby's "进入采购洽谈室" opens.
    char szTradeRoomUrl[121] = {};
    char szProductLine[65] = {};
    char szShortName[65] = {};
    char szProtocolProduct[33] = {};
    char szRunValueName[33] = {};
    char szRegistryKey[151] = {};
    char szSearchLabel[33] = {};
    char szAboutNotice[150] = {};
    char szWebLinkExtra[121] = {};
    char szChannelLink2[121] = {};
    char szChannelLink3[121] = {};
    char szChannelLink4[121] = {};
    char szChannelLink5[121] = {};
    char szChannelLink6[121] = {};
    int nSearchOptionA = 1;
    int nSearchOptionB = 2;
    int nMainTabMode = 1;
    int bFixedServerHost = 0;
    int bNoticePopupOff = 0;
    int nMainPanelTop = 36;
    // Filled from the server's configuration message.
    char szEndpointAName[65] = {};
    char szEndpointAHost[131] = {};
    int nEndpointAPort = 6248;
    char szEndpointBHost[132] = {};
    int nEndpointBPort = 6258;
    int bAutoHideWindow = 1;
    int bEchoCancel = 1;
    int bMainWindowGone = 0;
    int nLeftPanelWidth = 234;
    int nBottomBarHeight = 46;
    COLORREF crFrameCopy = 0;
    char szAboutWebPage[300] = {};
    int nServerPageFlag = 1;
    int nShopLinkMode = 2;
    int bChatOptionA = 1;
    int bMenuExtras = 0;
    int bExtraWindow = 0;
    int bChatOptionB = 1;
    int bWebLinksOn = 0;
    int bWebLinkOption = 1;
    int bMenuOptionA = 1;
    int bPanelOptionA = 1;
    int bChargeOn = 0;
    int nChargeValue = 222;
    int bCardOptionA = 1;
    int bMenuOptionB = 0;
    int bMenuOptionC = 1;
    int bWebOption = 1;
    int nConferenceOption = 0;
    int bCardOptionB = 1;
    // The briefcase service's port on the main server's address.
    int nBriefcasePort = 6677;
};

// The per-user options and server parameters in effect.
class GlobalSettings {
public:
    virtual ~GlobalSettings() = default;

    int bAlwaysOnTop = 0;
    int bAutoStart = 1;
    int bShowPicture = 0;
    int nWindowX = 300;
    int nWindowY = 50;
    int nWindowWidth = 0;
    int nWindowHeight = 0;
    int bHideLogin = 0;
    int bRefuseUnknown = 0;
    int bAutoPopupMessage = 0;
    int bSoundOn = 0;
    char szServerHost[68] = {};
    int nTcpPort = 6218;
    int nUdpPort = 6238;
    int nProxyType = 0;
    char szProxyHost[68] = {};
    int nProxyPort = 80;
    char szProxyUser[65] = {};
    char szProxyPassword[67] = {};
    int bHotKey = 0;
    char szLoginTime[32] = {};
    std::uint32_t dwSmsSerial = 100046;
    int nSendKey = 1;
    char szConferenceHost[68] = {};
    int nConferencePort = 6228;
    int bLeaveIdle = 1;
    int nIdleMinutes = 5;
    int bOflAutoQuery = 1;
    int bOflAutoDownload = 0;
    char szOflSavePath[260] = {};
    int bAutoLogin = 0;
    char szSignName[65] = {};
    char szSignText[101] = {};
    int bShowQuickSearch = 1;
    int bSaveMessages = 1;
    char szSaveMsgPath[264] = {};
    int bOnlineCardTip = 0;
    int bGroupFileCloseWnd = 0;
    int nGroupFileMaxSend = 2;
    int nGroupFileTimeout = 2;
    int bWebLinkFlag = 0;
    int bLoginPopWeb = 1;
    int nAltServerPort1 = 1853;
    int nAltServerPort2 = 80;
    int nAltServerPort3 = 0;
};

extern ClientSettings g_ClientSettings;
extern GlobalSettings g_Settings;
// The word by which messages name a conference room (GBK).
extern char MeetingRoomWord[49];

// The server host the program always uses while bFixedServerHost is set.
extern const char* const kBuiltInServerHost;

// Fills the colour table from its built-in texts and sets the start-up texts and switches.
void LoadGlobalConfiguration();
