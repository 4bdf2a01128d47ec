#pragma once

#include "CommandMessage.h"
#include "UserRecord.h"
#include "WinTypes.h"

#include <cstdint>

// Every event of the protocol layer reaches its owner window as one WM_SERVER_MESSAGE, sent
// synchronously: wParam is the event code, lParam points to the record below (or to a text) that the
// sender built for this one call. Receivers copy what they keep and never free or change it.
// Texts are zero-terminated GBK in fields whose width counts the terminator; a received value longer
// than its field is cut there (never inside a two-byte character). Fields start as zero unless a
// default is written here.

constexpr UINT WM_SERVER_MESSAGE = WM_USER + 37;

constexpr UINT SRVMSG_LOGIN_ACK = 0;
constexpr UINT SRVMSG_LOGIN_NAK = 2;
constexpr UINT SRVMSG_LOGIN_REDIRECT = 4;
constexpr UINT SRVMSG_PRESENCE = 5;
constexpr UINT SRVMSG_CONTACT_LIST = 6;
constexpr UINT SRVMSG_ADDED_BY = 7;
constexpr UINT SRVMSG_TEXT_MESSAGE = 10;
constexpr UINT SRVMSG_QUERY_RESULT = 11;
constexpr UINT SRVMSG_USER_INFO = 12;
constexpr UINT SRVMSG_AUTH = 13;
constexpr UINT SRVMSG_BROADCAST = 14;
constexpr UINT SRVMSG_ADS = 15;
constexpr UINT SRVMSG_PEER_ADDRESS = 20;
constexpr UINT SRVMSG_PEER_ACK = 21;
constexpr UINT SRVMSG_PEER_NAK = 22;
constexpr UINT SRVMSG_PEER_VERSION = 23;
constexpr UINT SRVMSG_PEER_TEXT = 24;
constexpr UINT SRVMSG_FILE_REQUEST = 25;
constexpr UINT SRVMSG_FILE_EXCHANGE = 26;
constexpr UINT SRVMSG_CALL_MEMO = 30;
constexpr UINT SRVMSG_GROUP_LIST = 31;
constexpr UINT SRVMSG_CONNECTED = 32;
constexpr UINT SRVMSG_CONNECT_FAILED = 33;
constexpr UINT SRVMSG_PEER_CONTROL = 34;
constexpr UINT SRVMSG_UPDATE_NOTICE = 40;
constexpr UINT SRVMSG_CLOSED_EARLY = 42;
constexpr UINT SRVMSG_MEETING = 44;
constexpr UINT SRVMSG_PEER_NOTICE = 45;
constexpr UINT SRVMSG_CLOSED = 46;
constexpr UINT SRVMSG_MCU_CLOSED = 51;
constexpr UINT SRVMSG_MCU_CONNECTED = 52;
constexpr UINT SRVMSG_MCU_CONNECT_FAILED = 53;
constexpr UINT SRVMSG_REGISTER_RESULT = 54;
constexpr UINT SRVMSG_PROTOCOL = 55;
constexpr UINT SRVMSG_ECHO = 56;
constexpr UINT SRVMSG_MCU_PROTOCOL = 57;
constexpr UINT SRVMSG_MCU_DISTRIBUTE = 60;
constexpr UINT SRVMSG_UNKNOWN_COMMAND = 61;
constexpr UINT SRVMSG_PRESENT = 62;
constexpr UINT SRVMSG_SERVER_NOTICE = 69;
constexpr UINT SRVMSG_DIRECT_TRANSFER = 70;
constexpr UINT SRVMSG_GROUP_FILE = 71;
constexpr UINT SRVMSG_CLUSTER = 75;
constexpr UINT SRVMSG_NTFILE = 76;
constexpr UINT SRVMSG_UDP_NOTICE = 78;
constexpr UINT SRVMSG_NEW_PTP = 79;
constexpr UINT SRVMSG_VIRTUAL_CONNECTION = 80;
constexpr UINT SRVMSG_SERVER_CONFIG = 81;
constexpr UINT SRVMSG_USER_CONFIG = 82;
constexpr UINT SRVMSG_BACKUP = 83;
constexpr UINT SRVMSG_TAG_LIST = 84;
constexpr UINT SRVMSG_PORTRAIT = 85;
constexpr UINT SRVMSG_CHARGE = 86;
constexpr UINT SRVMSG_MRD = 87;
constexpr UINT SRVMSG_LAST = SRVMSG_MRD;

// lParam of the connection events 42, 46 and 51; 32, 33, 52, 53 and 57 carry a short text of no meaning.
inline constexpr char SRVMSG_CLOSED_TEXT[] = "0";
// Width of the "cmd" text that code 69 carries.
constexpr int SRVMSG_SERVER_NOTICE_CMD_SIZE = 32;
// Width of the message text behind the group packet of code 75.
constexpr int SRVMSG_CLUSTER_TEXT_SIZE = 10248;

// Code 0.
struct LoginAckRecord {
    char tid[21] = {};
    std::int32_t hasTimes = 0;
    char timenow[21] = {};
    char timelast[21] = {};
    char exip[21] = {};
    char random[65] = {};
};

// Code 2. error 22: the account logged in elsewhere.
struct LoginNakRecord {
    char tid[21] = {};
    std::int32_t error = 0;
};

// Code 4.
struct ServerRedirectRecord {
    char address[256] = {};
    std::int32_t port = 0;
};

// Code 5.
struct PresenceRecord {
    std::uint32_t uid = 0;
    char status[15] = {};
    char uip[21] = {};
};

constexpr std::int32_t CONTACT_LIST_KIND_CONTACTS = 0;
constexpr std::int32_t CONTACT_LIST_KIND_BLACK = 2;
constexpr std::int32_t CONTACT_LIST_KIND_GROUPS = 3;

// Codes 6 and 31.
struct ContactListRecord {
    char tid[21] = {};
    std::int32_t total = 0;
    std::int32_t number = 0;
    std::int32_t kind = 0;
    char group[51] = {};
    std::uint32_t uid = 0;
    char nick[51] = {};
    char message[3072] = {};
};

// Code 7.
struct AddedByRecord {
    char item[21] = {};
    std::uint32_t uid = 0;
};

constexpr int CHAT_MESSAGE_MAX_PICTURES = 12;

// Code 10.
struct ChatMessageRecord {
    std::uint32_t src = 0;
    char type[21] = {};
    char tid[21] = {};
    char timenow[21] = {};
    char content[2049] = {};
    // The whole received message: it is stored as it came, and a cut one would leave a quote open.
    char message[CMD_MSG_BUFFER_SIZE] = {};
    char imgip[131] = {};
    std::int32_t imgport = 0;
    char pictureName[CHAT_MESSAGE_MAX_PICTURES][150] = {};
    std::int32_t picturePos[CHAT_MESSAGE_MAX_PICTURES] = {};
    std::int32_t pictureCount = 0;
};

constexpr std::int32_t USER_QUERY_KIND_SEARCH = 0;
constexpr std::int32_t USER_QUERY_KIND_BSM = 1;
constexpr std::int32_t USER_QUERY_KIND_STA = 2;
constexpr std::int32_t USER_QUERY_KIND_QTC = 3;
constexpr std::int32_t USER_QUERY_KIND_WEB_MESSAGES = 4;

// Code 11.
struct UserQueryRecord {
    UserRecord user;
    std::int32_t kind = 0;
    std::int32_t count = 0;
    std::int32_t serial = -1; // the number of a "qry_" tid
};

// Code 12.
struct UserInfoRecord {
    UserRecord user;
    char tid[21] = {};
    char message[3072] = {};
};

// Code 13.
struct AuthRecord {
    std::uint32_t src = 0;
    char tid[21] = {};
    char item[21] = {};
    char timenow[21] = {};
    char type[21] = {};
    char result[21] = {};
    char content[300] = {};
    std::int32_t hasResult = 0;
};

// Codes 14, 15 and 24 (src, tid and timenow only for 24).
struct NoticeTextRecord {
    std::uint32_t src = 0;
    char type[21] = {};
    char tid[21] = {};
    char timenow[21] = {};
    char content[10239] = {};
    char message[CMD_MSG_BUFFER_SIZE] = {};
};

// Code 20: the peer's inner and outer address and port as texts.
struct PeerAddressRecord {
    std::uint32_t src = 0;
    char inip[21] = {};
    char inport[21] = {};
    char exip[21] = {};
    char exPort[21] = {}; // "export"
    char result[21] = {};
};

inline constexpr char PEER_VERSION_DEFAULT[] = "A0.1013";

// Code 23. peerAddress in network byte order, peerPort in host byte order.
struct PeerVersionRecord {
    std::uint32_t peerAddress = 0;
    std::int32_t peerPort = 0;
    std::uint32_t src = 0;
    char result[21] = {};
    char version[21] = {};
};

// Code 26: a file exchange packet, either a channel datagram (with the address and port it came from) or
// relayed by the server (src, the sender the server vouched for, is then set and the address is 0).
struct FileExchangeRecord {
    const char* packet = nullptr;
    int length = 0;
    std::uint32_t peerAddress = 0;
    int peerPort = 0;
    std::uint32_t src = 0;
};

// Code 25.
struct FileRequestRecord {
    std::uint32_t src = 0;
    char result[21] = {};
    std::int32_t filesn = -1;
    char filename[260] = {};
    char fileext[21] = {};
    std::uint32_t filesize = 0;
    std::uint32_t offset = 0;
    std::int32_t chgmode = 0;
    std::int32_t mode = 0;
    char version[32] = {};
};

// Code 30.
struct CallMemoRecord {
    std::uint32_t src = 0;
    char type[21] = {};
    char timenow[21] = {};
    char request[21] = {};
    char callid[21] = {};
    char subject[201] = {};
    char content[10239] = {};
    char message[CMD_MSG_BUFFER_SIZE] = {};
};

constexpr std::int32_t PEER_CONTROL_DEFAULT_VIRPORT = 21;

// Codes 34 and 60 (mtid to isGo only for 60).
struct PeerControlRecord {
    std::uint32_t src = 0;
    char cmd[21] = {};
    char content[7201] = {};
    std::uint32_t nestedLength = 0;
    char tid[21] = {};
    char text[101] = {};
    char state[17] = {};
    char version[33] = {};
    std::int32_t getver = 0;
    std::int32_t mtid = 0;
    char mcuip[32] = {};
    std::int32_t mcuport = 0;
    std::int32_t virport = PEER_CONTROL_DEFAULT_VIRPORT;
    std::int32_t isGo = 0;
};

// Code 40.
struct UpdateNoticeRecord {
    char version[64] = {};
    char url[256] = {};
    char note[300] = {};
};

// Code 44: every meeting record begins with this head; cmd tells which record it is.
struct MeetingRecordHead {
    char cmd[21] = {};
    std::uint32_t mtid = 0;
};

struct MeetingListRecord { // "qry"
    MeetingRecordHead head;
    char title[65] = {};
    char note[301] = {};
    std::int32_t kind = 0; // 0 answer to the own list query, 1 otherwise
    char mcuip[21] = {};
    std::int32_t mcuport = 0;
    std::int32_t vport = 0;
    std::int32_t max = -1;
    std::int32_t current = -1;
};

struct MeetingControlRecord { // "control"
    MeetingRecordHead head;
    char subcmd[21] = {};
    char object[21] = {};
    std::uint32_t src = 0;
    std::int32_t isRequest = 0;
    std::int32_t hasObject = 0;
    std::int32_t resultYes = 0;
    char text[21] = {};
};

struct MeetingDataRecord { // "swh"
    MeetingRecordHead head;
    char subcmd[21] = {};
    std::uint32_t src = 0;
    char data[7201] = {};
    std::int32_t totallen = 0;
    std::int32_t sublen = 0;
    std::int32_t offlen = 0;
    std::int32_t serial = 0;
    std::int32_t iskey = 0;
    char type[24] = {};
    std::uint32_t targetid = 0;
    std::int32_t isPrivate = 0;
    std::int32_t amount = 0;
    std::int32_t resultTrue = 0;
    std::uint32_t player = 0;
    char present[28] = {};
};

struct MeetingMemberRecord { // "list"
    MeetingRecordHead head;
    std::uint32_t uid = 0;
    std::int32_t isCompere = 0;
    char exip[31] = {};
    char inip[31] = {};
    std::uint32_t disport = 0;
};

struct MeetingJoinRecord { // "brd"
    MeetingRecordHead head;
    std::uint32_t uid = 0;
    char subcmd[21] = {};
    std::int32_t isCompere = 0;
    char exip[31] = {};
    char inip[31] = {};
    std::uint32_t disport = 0;
};

struct MeetingLeaveRecord { // "dele"
    MeetingRecordHead head;
};

struct MeetingInviteRecord { // "invite"
    MeetingRecordHead head;
    std::uint32_t compere = 0;
    char title[65] = {};
    char note[301] = {};
    char mcuip[31] = {};
    std::int32_t mcuport = 0;
    std::int32_t vport = 0;
};

struct MeetingApplyRecord { // "apply"
    MeetingRecordHead head;
    std::uint32_t uid = 0;
    std::int32_t isRequest = 0;
    std::int32_t resultOk = 0;
    char mcuip[31] = {};
    std::int32_t mcuport = 0;
    std::int32_t vport = 0;
};

struct MeetingBulletinRecord { // "bulletin"
    MeetingRecordHead head;
    char subcmd[21] = {};
    char type[21] = {};
    char content[621] = {};
};

struct MeetingExtendRecord { // "extend"
    MeetingRecordHead head;
    char message[1025] = {}; // the first 1024 characters of the received message
    char adsweb1[101] = {};
    char adsweb2[101] = {};
};

// Code 45. peerAddress in network byte order, peerPort in host byte order.
struct PeerNoticeRecord {
    std::uint32_t peerAddress = 0;
    std::int32_t peerPort = 0;
    char text[51] = {};
};

// Code 54.
struct RegisterResultRecord {
    char cmd[21] = {};
    char regip[21] = {};
    char regport[21] = {};
    char swhid[21] = {};
    std::uint32_t uid = 0;
};

// Code 55. mode: -1 until set, else the cipher mode (0 plain, 1 offset, 2 tea).
struct ProtocolAnswerRecord {
    char cmd[21] = {};
    std::uint32_t src = 0;
    std::int32_t mode = -1;
    char random[21] = {};
    char serverip[21] = {};
    std::int32_t port = 0;
};

// Code 56: carries nothing.
struct EchoRecord {
    std::int32_t unused = 0;
};

// Code 70.
struct DirectTransferRecord {
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    char cmd[21] = {};
    char tid[21] = {};
    char result[101] = {};
    char status[17] = {};
    char name[256] = {};
    char random[129] = {};
    char subcmd[17] = {};
    char step[17] = {};
    std::uint32_t length = 0;
    std::int32_t beginpos = 0;
    char ip[36] = {};
    std::int32_t port = 0;
    std::int32_t type = 0;
    std::int32_t filesn = 0;
    std::int32_t hasRequest = 0;
};

// Code 71; the group-file request builders read the same record.
struct GroupFileRecord {
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    char cmd[21] = {};
    std::uint32_t length = 0;
    char tid[21] = {};
    char result[101] = {};
    char subcmd[17] = {};
    char showname[65] = {};
    char username[65] = {};
    char remark[601] = {};
    std::uint32_t offset = 0;
    std::int32_t filesn = 0;
    char mode[17] = {};
    char filename[261] = {};
    char version[34] = {};
    std::int32_t isGo = 0;
};

// Code 76.
struct NtFileRecord {
    std::uint32_t src = 0;
    char cmd[21] = {};
    char tid[21] = {};
    char result[101] = {};
    char subcmd[20] = {};
    std::int32_t sendsn = 0;
    std::int32_t sn = 0;
    char mode[17] = {};
    char type[35] = {};
    std::uint32_t offset = 0;
    std::uint32_t total = 0;
    char fname[261] = {};
    char version[35] = {};
    std::int32_t isGo = 0;
    char status[20] = {};
    std::int32_t error = 0;
    // The message the record was read from, valid only while the record is dispatched (copies kept for
    // later must not read it); its sizes and offsets are wider than the fields above.
    const struct NtFileMessage* message = nullptr;
};

// Codes 79 and 80. dst is always the login user's uid.
struct PeerStatusRecord {
    char subcmd[33] = {};
    char status[35] = {};
    std::uint32_t src = 0;
    char tid[36] = {};
    std::uint32_t dst = 0;
};

// Code 81.
struct ServerConfigRecord {
    char tid[21] = {};
    char svrver[67] = {};
    std::int32_t p2pPort = 0;
    char tranIp[132] = {};
    std::int32_t tranPort = 0;
    char gimgIp[132] = {};
    std::int32_t gimgPort = 0;
};
