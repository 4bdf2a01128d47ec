#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

// The chat window's control, command and timer ids and its limits. The window takes them as its own
// names (CChatDlg::IDC_SEND), so the ids stay where the window's code and its tests use them.
struct CChatDlgIds {
    // Controls and commands.
    enum : int {
        IDC_SEND = 1036,
        IDC_CLOSE = 1037,
        IDC_ADD_CONTACT = 1454,
        IDC_SEND_MODE = 1343,
        IDC_FONT = 1241,
        IDC_EMOTICON = 1139,
        IDC_QUICK_PHRASE = 1243,
        IDC_PICTURE_FILE = 1534,
        IDC_RECORDS = 1049,
        IDC_HISTORY_VIEWER = 1532,
        IDC_DELETE_RECORDS = 1967,
        IDC_PEER_NAME = 1051,
        IDC_PEER_DETAILS = 1050,
        ID_FONT = 32802,
        ID_QUICK_PHRASE_MENU = 32832,
        ID_PHRASE_1 = 32823,
        ID_PHRASE_2 = 32824,
        ID_PHRASE_3 = 32825,
        ID_PHRASE_4 = 32826,
        ID_PHRASE_5 = 32932,
        ID_SEND_ENTER = 32899,
        ID_SEND_CTRL_ENTER = 32900,
        ID_PEER_DETAILS = 32866,
        ID_FIRST_QUICK_PHRASE = 9024,
        ID_LAST_QUICK_PHRASE = 9044,
        ID_QUICK_REPLY_SETTINGS = 9054,
        IDC_CHARGE = 1327,
        IDC_AUDIO = 1237,
        IDC_VIDEO = 4206,
        IDC_FILE = 1238,
        IDC_SEND_FILE = 1131,
    };

    // Timers.
    static constexpr UINT_PTR TIMER_SHOW = 345;
    static constexpr UINT_PTR TIMER_PURGE = 456;
    static constexpr UINT_PTR TIMER_TYPING = 1234;
    static constexpr UINT_PTR TIMER_FIRST_REQUESTS = 2345;
    static constexpr UINT_PTR TIMER_FIND_CONTACT = 44;
    static constexpr UINT TIMER_PURGE_PERIOD = 3157;
    static constexpr UINT TIMER_TYPING_PERIOD = 5000;
    // The direct-link attempts of a video (45) or audio (47) talk.
    static constexpr UINT_PTR TIMER_VIDEO_LINK = 45;
    static constexpr UINT_PTR TIMER_AUDIO_LINK = 47;
    static constexpr UINT_PTR TIMER_AUDIO_DEVICES = 53;
    static constexpr UINT kAudioDeviceCheckMs = 1000;
    // The kinds of talk AnswerShare and StopShare take.
    static constexpr int kAudio = 0;
    static constexpr int kVideo = 1;
    // The link codes of the answers to the peer's video and voice talk requests.
    static constexpr const char* kVideoAnswerCode = "FSHRVD";
    static constexpr const char* kVoiceAnswerCode = "FSHRAD";
    static constexpr UINT kLinkAttemptPeriod = 200;
    // Ticks after which a talk gives up the direct link: with a finished ping, and without one.
    static constexpr int kLinkRequestLimit = 50;
    static constexpr int kLinkTickLimit = 100;

    // Limits of what is sent, in bytes of text and of markup.
    static constexpr int kMaxSendBytes = 620;
    // What the input box holds: many messages' worth, sent in pieces; what a paste brings beyond it is refused
    // with a count.
    static constexpr int kInputTextLimit = 16 * kMaxSendBytes;
    static constexpr int kQueueWarn = 15;
    static constexpr int kBuiltinPhraseCount = 5;
    static constexpr int kMenuPhrases = 4;
    static constexpr int kMaxQuickReplies = 15;
    static constexpr int kQuickReplyMenuCut = 20;
    // More unfinished picture sends to the peer than this hold new pictures back.
    static constexpr int kMaxPendingPictureSends = 3;
    // Pictures with names longer than this that are in the picture folder already go under their own name.
    static constexpr std::size_t kKeptPictureNameLength = 30;

    // The advertisement page in the tool row shows after this delay.
    static constexpr UINT_PTR TIMER_AD_PAGE = 103;
    static constexpr UINT kAdPageDelay = 60;

    // Files with the peer: the check of offers to an away peer and how long such an offer waits.
    static constexpr UINT_PTR TIMER_FILE_OFFERS = 49;
    static constexpr UINT kFileOfferCheckPeriod = 5000;
    static constexpr DWORD kAwayOfferWait = 60000;
    // More files waiting or moving than this hold new offers back.
    static constexpr int kMaxFileTransfers = 5;

    // The older file exchange.
    static constexpr UINT_PTR TIMER_EXCHANGE_RETRY = 21;
    static constexpr UINT TIMER_EXCHANGE_RETRY_PERIOD = 4001;
    static constexpr UINT_PTR TIMER_DIRECT_CLOSE = 43;
    static constexpr UINT TIMER_DIRECT_CLOSE_DELAY = 200;
    // Older clients newer than this one take a file through the direct session; older ones take none.
    static constexpr const char* kDirectSessionVersion = "A1.87.060424";
    // The exchange's key in the exchange table and on the side page.
    static constexpr std::uint32_t kExchangeSerial = 1;

    // Tool buttons.
    enum : int {
        IDC_MEETING = 1239,
        IDC_SMS = 1240,
        IDC_IP_PHONE = 1326,
        IDC_DISCUSSION = 1328,
        IDC_BACKGROUND = 1244,
        IDC_SCREENSHOT = 1533,
        IDC_SIDE_PAGE = 1250,
    };
};
