#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <functional>

class CChatDlg;
class CUserLists;
class CVideoMeetDlg;
class IOpenChatWindows;
class IPeerServices;
struct UserRecord;
struct DirectTransferRecord;
struct FileExchangeRecord;
struct FileRequestRecord;
struct NtFileRecord;
struct PeerAddressRecord;
struct PeerNoticeRecord;
struct PeerStatusRecord;
struct PeerVersionRecord;

// Peer links of the main window: the server's and the peers' word on direct paths, the keep-alives of
// confirmed paths, media checks, file offers, relayed transfer controls and the link states that chat and
// conference windows are told.
class CPeerEventController {
public:
    // What the peer events reach outside the lists, the chat windows and the peer services.
    struct Hooks {
        // Whether the connection to the server is up.
        std::function<bool()> online;
        // Opens the chat window with the user; null when none could be opened.
        std::function<CChatDlg*(UserRecord* user)> openChat;
        std::function<CVideoMeetDlg*(DWORD roomId)> findRoom;
        std::function<CVideoMeetDlg*()> currentRoom;
        // Adds the user to the strangers, or finds the stranger there.
        std::function<UserRecord*(std::uint32_t uid)> addStranger;
        // A relayed transfer control of a group file.
        std::function<int(const DirectTransferRecord& record)> groupFileRelay;
    };

    CPeerEventController(const CUserLists& users, const IOpenChatWindows& chats, IPeerServices& peers, Hooks hooks);

    int OnPeerAddress(const PeerAddressRecord& record);
    int OnPeerVersion(const PeerVersionRecord& record);
    int OnFileRequest(const FileRequestRecord& record);
    void KeepAliveDirectPeers();
    int OnPeerMediaNotice(const PeerNoticeRecord& record);
    // "chkalive": a peer's media check through the server.
    int OnCheckAlive(const char* text);
    int OnFolderCommand(const NtFileRecord& record);
    int OnFileOfferMessage(const NtFileRecord& record);
    void OnPeerLinkState(std::uint32_t uid, int state);
    void OnNewPtp(const PeerStatusRecord& record);
    // A relayed virtual-connection notice: the direct UDP link to that peer timed out.
    void OnVirConnMessage(const PeerStatusRecord& record);
    int OnDirectTransfer(const DirectTransferRecord& record);
    int OnFileExchange(const FileExchangeRecord& record);

private:
    // Opens the chat window with the user with the sound of a peer's link; null when none could be opened.
    CChatDlg* OpenWithSound(UserRecord* user);
    // A check that an open chat window (one-to-one, room 0) or conference window answers itself: true.
    bool AnswersMediaCheck(const char* text, std::uint32_t roomId, std::uint32_t uid, int overUdp,
                           std::uint32_t address, int port);

    const CUserLists& m_users;
    const IOpenChatWindows& m_chats;
    IPeerServices& m_peers;
    Hooks m_hooks;
};
