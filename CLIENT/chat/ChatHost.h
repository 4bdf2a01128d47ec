#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

class CChargeCenter;
class CScreenCaptureCtrl;
class IChatTransport;
class IChatMediaHost;
struct UserRecord;

// What a chat window asks of the main window that opened it. A window without one (null) does
// these things not at all.
class IChatHost {
public:
    virtual ~IChatHost() = default;

    // Takes the window out of the main window's list of message windows; nothing when it is gone.
    virtual void RemoveChatWindow(std::uint32_t key) = 0;
    // Looks the peer up among the contacts and the blacklist, asking the server about an unknown one.
    virtual void FindOrRequestContact(std::uint32_t uid) = 0;
    virtual bool IsContact(std::uint32_t uid) const = 0;
    virtual bool IsBlacklisted(std::uint32_t uid) const = 0;
    // Asks the server to add the user as a contact (kind 1: from the blacklist). The main window remembers
    // the request, so that the acceptance makes the user a contact; without one it only goes out.
    virtual int AddContact(std::uint32_t uid, int kind, IChatTransport& transport);
    // The signed-in user's own presence class.
    virtual std::uint32_t OwnPresenceClass() const = 0;
    // Shows the user's details.
    virtual void OpenUserWindow(UserRecord* user) = 0;
    // The user's detail card, made as a tool window of the chat window and filled, not yet shown; null when
    // there is none.
    virtual QWidget* MakePeerCard(QWidget* chatWindow, UserRecord* user) { (void)chatWindow; (void)user; return nullptr; }
    // The group panel shows the user's state from the record anew.
    virtual void GroupPanelUpdateMember(UserRecord* user) { (void)user; }
    // Asks for the peer's portrait when the one kept is not the peer's newest.
    virtual void CheckPeerPortrait(std::uint32_t uid) { (void)uid; }
    // The address of the advertisement page of chat windows; empty while the user's option is off or the
    // server linked none.
    virtual std::string ChatAdAddress() const { return {}; }
    // The contacts of a contact group (group entries have uids below 1000), in contact-list order.
    virtual std::vector<UserRecord*> GroupContacts(std::uint32_t groupUid) { (void)groupUid; return {}; }
    // The signed-in user's display name (GBK).
    virtual std::string OwnDisplayName() const { return {}; }
    // The media hub for the side page's video pages; null when there is none.
    virtual IChatMediaHost* MediaHost() { return nullptr; }
    // The program's next transfer serial (file offers); 0 without the peer services.
    virtual std::uint32_t NextTransferSerial() { return 0; }

    // The program's tutoring record; null when there is none.
    virtual CChargeCenter* Tutoring() { return nullptr; }
    // The quick-reply settings window.
    virtual void OpenQuickReplies() {}
    // Whether presents are offered (a present page is configured), and that page for the peer, modal over
    // parent: 1 when it ran (0: unknown user or no present page).
    virtual bool OffersPresents() const { return false; }
    virtual int OpenPresentDialog(QWidget* parent, std::uint32_t uid) { (void)parent; (void)uid; return 0; }
    // A text or a talk went out to the peer: it goes to the front of the recent contacts.
    virtual void TouchRecentContact(std::uint32_t uid) { (void)uid; }
    // The peer asked for something: a peer shown as hidden or signed out is shown online.
    virtual void RefreshUserLink(std::uint32_t uid) { (void)uid; }
    // Opens or advances the direct link to the peer (kind 12 video, 11 audio).
    virtual void RequestPeerLink(std::uint32_t uid, int kind) { (void)uid; (void)kind; }
    // Opens the TCP relay session of a talk with its media and state callbacks (open 1), or only hangs the
    // callbacks on a session the peer opened (open 0); 0 when there is no relay service.
    virtual int UseMediaRelay(std::uint32_t uid, int open) { (void)uid; (void)open; return 0; }

    // The tool buttons' neighbours: the conference list and a new discussion group, opened or raised; the
    // program's screen capture owner (null before login); whether the conference feature is on, and the
    // word its service goes by (GBK).
    virtual void OpenMeetingList() {}
    virtual void OpenDiscussion() {}
    virtual CScreenCaptureCtrl* ScreenCapture() { return nullptr; }
    virtual bool MeetingEnabled() const { return false; }
    virtual std::string MeetingServiceName() const { return {}; }
    // Screen receivers of conference 0 for the chat window's screen pages, and data for the peer's
    // whiteboard; 0 when there is no one to take them.
    virtual int AddScreenReceiver(std::uint32_t uid, HWND window, const RECT& rect, DWORD direction)
    {
        (void)uid; (void)window; (void)rect; (void)direction;
        return 0;
    }
    virtual int RemoveScreenReceiver(std::uint32_t uid, DWORD direction) { (void)uid; (void)direction; return 0; }
    virtual int SetScreenSource(std::uint32_t uid, const RECT& rect, DWORD direction)
    {
        (void)uid; (void)rect; (void)direction;
        return 0;
    }
    virtual int SendMeetingDataToPeer(std::uint32_t uid, const std::uint8_t* data, std::uint32_t length,
                                      std::uint32_t total, std::uint32_t offset)
    {
        (void)uid; (void)data; (void)length; (void)total; (void)offset;
        return 0;
    }
};

// The requests a chat window sends to the server. Each answers 1 when bytes went out and 0 otherwise.
// An offer ("go"), answer or channel change of the older file exchange. An answer without a mode is the
// short form that carries its result only.
struct OlderFileMessage {
    const char* result = "";
    const char* fileName = "";
    const char* fileExt = "";
    std::uint32_t fileSize = 0;
    std::int32_t fileSerial = 0;
    std::uint32_t offset = 0;
    std::int16_t mode = 0;
    int changeMode = 0;
    bool resultOnly = false;
    const char* version = "";
};

class IChatTransport {
public:
    virtual ~IChatTransport() = default;

    virtual int SendToServer(const char* bytes, int count) = 0;
    virtual int SendTypingState(std::uint32_t peer, const char* state) = 0;
    virtual int SendSignatureRequest(std::uint32_t peer, int askVersion) = 0;
    virtual int SendAddContact(std::uint32_t uid, int inBlacklist) = 0;
    // Talk control messages of conference 0 to the peer: "share"/"stopshr" with a request or a result,
    // and the cancel of our own request (role 0, "CRsend").
    virtual int SendShareControl(std::uint32_t peer, const char* subcmd, const char* object, int request, int yes)
    {
        (void)peer; (void)subcmd; (void)object; (void)request; (void)yes;
        return 0;
    }
    virtual int SendShareCancel(std::uint32_t peer, const char* object) { (void)peer; (void)object; return 0; }
    // Relayed to the peer as an "FQR" message.
    virtual int SendOlderFileMessage(std::uint32_t peer, const OlderFileMessage& message)
    {
        (void)peer; (void)message;
        return 0;
    }
    // The answer to a peer's media probe: through the server, or straight to the peer's address when the
    // probe came directly.
    virtual int SendProbeAnswer(std::uint32_t peer, const char* text, int direct, std::uint32_t address, int port)
    {
        (void)peer; (void)text; (void)direct; (void)address; (void)port;
        return 0;
    }
};

// The main server connection.
IChatTransport& ServerChatTransport();
