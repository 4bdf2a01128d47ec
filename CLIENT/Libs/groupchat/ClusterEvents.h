#pragma once

#include "WinTypes.h"

#include <cstdint>

// What the group library tells its host: the window message the host names at initialisation (it passes
// WM_CLUSTER_EVENT), with the event code in wParam and, in lParam, what the table of each code says. The
// record behind lParam lives only during the synchronous call; the host copies what it keeps.
inline constexpr UINT WM_CLUSTER_EVENT = 0xC98;

enum ClusterEventCode : UINT {
    CLUSTER_EVT_SEND_PACKET = 1,         // the request's CommandMessage text, to be written to the server
    CLUSTER_EVT_CLUSTER_DESTROYED = 6,   // ClusterNotice {ids, owner's member record, group}
    CLUSTER_EVT_CLUSTER_CREATED = 10,    // ClusterRecord*
    CLUSTER_EVT_DESTROY_DONE = 11,       // ClusterRecord*
    CLUSTER_EVT_MEMBER_QUIT = 12,        // ClusterNotice {ids, member record, group}
    CLUSTER_EVT_MEMBER_DELETED = 16,     // ClusterNotice {ids, member record, group}
    CLUSTER_EVT_DELETE_DONE = 17,        // ClusterNotice {ids, member record}
    CLUSTER_EVT_QUIT_DONE = 18,          // ClusterRecord*
    CLUSTER_EVT_CHAT_WITH_USER = 20,     // the member's uid
    CLUSTER_EVT_VIEW_MEMBER = 21,        // member UserRecord*
    CLUSTER_EVT_ADD_FRIEND = 22,         // ClusterNotice {-, -, uid, asking window}
    CLUSTER_EVT_SEND_FILE = 30,          // ClusterNotice {ids, -, group}
    CLUSTER_EVT_SHOW_HISTORY = 31,       // ClusterNotice {ids, -, group}
    CLUSTER_EVT_CLUSTER_FOUND = 35,      // ClusterRecord*
    CLUSTER_EVT_CLUSTER_CHANGED = 36,    // ClusterRecord*
    CLUSTER_EVT_MEMBER_ADDED = 40,       // ClusterNotice {ids, member record, group}
    CLUSTER_EVT_MEMBER_DETAILS = 41,     // ClusterNotice {ids, member record, group}
    CLUSTER_EVT_ONLINE_DONE = 42,        // ClusterRecord*
    CLUSTER_EVT_JOINED = 46,             // ClusterRecord*
    CLUSTER_EVT_APPLY_RECEIVED = 50,     // ClusterNotice {ids, applicant uid, html flag, text, group}
    CLUSTER_EVT_MESSAGE_RECEIVED = 51,   // ClusterNotice {ids, sender uid}
    CLUSTER_EVT_INVITE_RECEIVED = 65,    // ClusterNotice {ids, inviter uid, 0, text}
    CLUSTER_EVT_MEMBER_JOINED = 70,      // ClusterNotice {ids, member record, group}
    CLUSTER_EVT_APPLY_ACCEPTED = 75,     // ClusterNotice {ids}
    CLUSTER_EVT_APPLY_REFUSED = 76,      // ClusterNotice {ids}
    CLUSTER_EVT_CLUSTER_GONE = 80,       // ClusterRecord*
    CLUSTER_EVT_SEND_KEY = 85,           // 0 Enter sends, 1 Ctrl+Enter sends
    CLUSTER_EVT_GROUP_ACTIVE = 92,       // ClusterRecord*
    CLUSTER_EVT_MEMBER_UPDATED = 93,     // ClusterNotice {ids, member record, group}
    CLUSTER_EVT_INVITE_CONTACTS = 96,    // ClusterNotice {asking window, majorid, minorid}
    CLUSTER_EVT_TOOLBAR = 97,            // 0
};

// What the window that asked for a request hears of its outcome: WM_CLUSTER_REPLY with a reply code in
// wParam and, in lParam, the record the code names, valid during the call only.
inline constexpr UINT WM_CLUSTER_REPLY = 1334;

enum ClusterReplyCode : UINT {
    CLUSTER_REPLY_QUERY = 1335,          // received ClusterPacket
    CLUSTER_REPLY_JOINED = 1336,         // the new ClusterRecord
    CLUSTER_REPLY_ACCESS = 1337,         // received ClusterPacket
    CLUSTER_REPLY_QUERY_FAILED = 1338,   // ServerReplyRecord
    CLUSTER_REPLY_SEARCH = 1339,         // received ClusterPacket
    CLUSTER_REPLY_GROUPS_OF_USER = 1340, // received ClusterPacket
    CLUSTER_REPLY_ACCEPTED = 1341,       // 0
    CLUSTER_REPLY_INVITE = 1389,         // 0 accepted, 1 refused as busy
    CLUSTER_REPLY_JOIN_FAILED = 1397,    // ServerReplyRecord
    CLUSTER_REPLY_MEMBER_DETAILS = 1694, // the received UserRecord
};

// The server's error numbers for group requests.
enum ClusterError : std::int32_t {
    CLUSTER_ERR_BUSY = 1,
    CLUSTER_ERR_NO_GROUP = 801,
    CLUSTER_ERR_NO_RIGHT = 802,
    CLUSTER_ERR_FULL = 803,
    CLUSTER_ERR_LIMIT = 804,
};

// The record of most notices. Which words a code fills is in the table above; subject and group hold a
// uid, a record pointer, a window or a number by code. The apply and invite notices carry their text
// after the four words, and the apply notice the group's record behind the text.
struct ClusterNotice {
    std::uintptr_t majorid = 0;
    std::uintptr_t minorid = 0;
    std::uintptr_t subject = 0;
    std::uintptr_t group = 0;
    char text[304] = {};
    std::uintptr_t textGroup = 0;
};
