/*
 * Connects meeting rooms to the main window. A room calls IMeetingHost for names, media streams,
 * server links, dialogs and volume, and the implementation forwards to the media, meeting, chat
 * and details controllers or straight to the media hub. MakeMeetingLinks goes with it and supplies
 * callbacks for window state, message boxes and peer control records. Both keep a plain reference
 * to the main window, so it must outlive them.
 */
#include "MainDlgHosts.h"

#include "CAvRelay.h"
#include "ChatWindowController.h"
#include "DetailsController.h"
#include "InviteDlg.h"
#include "MainDlg.h"
#include "MediaController.h"
#include "MediaHubLink.h"
#include "MessageBoxes.h"
#include "MeetingController.h"
#include "MeetingHost.h"
#include "MeetingRequests.h"
#include "TextDatagrams.h"
#include "UserDirectAddress.h"
#include "UserInfoDlg.h"
#include "UserRecord.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMeetingHost, "vorlan.shell.meetinghost")

namespace {

// Mostly forwards. The methods with logic of their own are those that cope with a missing hub,
// with user details that have not come yet, with the invitation limit and with the conditions for
// sending whiteboard data.
class CMainMeetingHost final : public IMeetingHost {
public:
    explicit CMainMeetingHost(CMainDlg& dlg) : m_dlg(dlg) {}

    std::uint32_t OwnUid() const override { return m_dlg.LoginUid(); }
    std::string OwnDisplayName() override { return UserDisplayName(m_dlg.LoginUid()); }
    // A record whose details have not come yet stands for its uid.
    std::string UserDisplayName(std::uint32_t uid) override
    {
        const UserRecord* user = m_dlg.GetOrRequestUser(uid);
        // The uid is compared as well as the pointer, since the record returned may not be filled
        // in yet. For uid 10005 without details the result is the text "10005".
        return user && user->uid == uid ? GetUserDisplayName(user) : std::to_string(uid);
    }
    bool IsOnline() const override { return m_dlg.m_bLoginDone == 1; }

    int AddAvRelayStream(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect, const RECT& remoteRect,
                         DWORD local, DWORD send, DWORD preview) override
    {
        return m_dlg.Media().AddAvRelayVideo(roomId, peerUid, window, localRect, remoteRect, local, send, preview);
    }
    int AddAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) override
    {
        return m_dlg.Media().AddAvRelayAudio(roomId, peerUid, send);
    }
    int RemoveAvRelayStream(DWORD roomId, DWORD peerUid, DWORD local) override
    {
        return m_dlg.Media().RemoveAvRelayVideo(roomId, peerUid, local);
    }
    int RemoveAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send) override
    {
        return m_dlg.Media().RemoveAvRelayAudio(roomId, peerUid, send);
    }
    void SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                      HWND window) override
    {
        // Without a hub there is no stream to place, so the call does nothing.
        if (CAvRelay* hub = Hub())
            hub->SetVideoRect(roomId, peerUid, localRect, remoteRect, local, window);
    }
    DWORD TakeVideoBytes(DWORD roomId, DWORD peerUid, DWORD send) override
    {
        CAvRelay* hub = Hub();
        // Zero stands both for no hub and for no bytes counted, so a caller cannot tell the two
        // apart.
        return hub ? hub->TakeVideoBytes(roomId, peerUid, send) : 0;
    }
    // Looks the hub up anew at each call, because the media link or its hub may be absent. Callers
    // have to test the result for null and should not keep it.
    CAvRelay* Hub()
    {
        CMediaHubLink* media = m_dlg.Peers().Media();
        return media ? media->Hub() : nullptr;
    }

    int LocalMcuPort() const override { return m_dlg.Meetings().m_localMcuPort; }
    int ConnectLocalMcu(int port) override { return m_dlg.Meetings().ConnectLocalMcu(port); }
    std::uint32_t OpenMcuConnection(std::uint32_t ip, int port, int peerShortId, std::uint32_t roomId) override
    {
        return m_dlg.Meetings().OpenMcuConnection(ip, port, peerShortId, roomId);
    }
    int SendMcuHello(std::uint32_t value) override { return m_dlg.Meetings().SendMcuHello(value); }
    void CloseMcuConnection() override { m_dlg.Meetings().CloseMcuConnection(); }
    void CloseMcuLink(std::uint32_t roomId) override { m_dlg.Meetings().CloseMcuLink(roomId); }

    void ForgetMeetingWindow(std::uint32_t roomId, QWidget* window) override
    {
        m_dlg.Meetings().ForgetRoom(roomId, window);
    }
    // Posted, not sent: the call returns before the main window handles the command, so the room
    // can finish what it is doing first.
    void PostMainCommand(unsigned id) override { PostMessage(m_dlg.GetSafeHwnd(), WM_MAIN_COMMAND, id, 0); }
    void OpenAvWizard(QWidget* parent) override { m_dlg.Media().OpenAvWizard(parent); }
    void OpenAudioSettings(QWidget* parent) override { m_dlg.Chats().OpenAudioSettings(parent); }

    std::vector<std::uint32_t> RunInviteDialog(QWidget* parent, int limit) override
    {
        CInviteDlg dialog(m_dlg, parent);
        // The limit is given to the dialog and applied once more to its result below, so the room
        // never gets more uids than it asked for.
        dialog.SetChooserLimit(limit);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        std::vector<std::uint32_t> chosen = dialog.Invited();
        // A negative limit counts as 0, because a direct cast to size_t would turn it into a huge
        // number. With limit 5 and 8 chosen, the first 5 stay; with limit -1, none do.
        if (chosen.size() > static_cast<std::size_t>(std::max(limit, 0)))
            chosen.resize(static_cast<std::size_t>(std::max(limit, 0)));
        return chosen;
    }
    void StartPeerExchange(std::uint32_t uid) override { SendPtpGoEx(0, uid); }
    bool DirectAddressOf(std::uint32_t uid, DWORD& address, int& port) override
    {
        return UserDirectAddress(m_dlg.FindUserAnyList(uid), address, port);
    }
    DWORD SendMcuData(DWORD uid, int type, DWORD address, int port, int mode) override
    {
        return m_dlg.Media().SendMcuData(uid, type, address, port, mode);
    }

    // Returns 0 without sending when the login is not done, the room id is 0, or a named receiver
    // fails the check below. The unnamed int parameter is not used, and total and offset are
    // passed on unchanged.
    int SendMeetingDataToPeer(DWORD roomId, DWORD uid, int isPrivate, const char* data, int, int total,
                              int offset) override
    {
        if (m_dlg.m_bLoginDone != 1 || roomId == 0)
            return 0;
        // A private slice goes only to a known user from a room this window still has open.
        if (uid != 0 && (!m_dlg.FindUserAnyList(uid) || !m_dlg.Meetings().FindRoom(roomId))) {
            qCInfo(lcMeetingHost) << "whiteboard slice for" << uid << "in room" << roomId << "not sent";
            return 0;
        }
        return SendMeetingData(roomId, uid, isPrivate, data, total, offset);
    }
    int AddScreenReceiver(DWORD roomId, DWORD peerUid, HWND window, const RECT& rect, DWORD direction) override
    {
        return m_dlg.Media().AddScreenReceiver(roomId, peerUid, window, rect, direction);
    }
    int RemoveScreenReceiver(DWORD roomId, DWORD peerUid, DWORD direction) override
    {
        return m_dlg.Media().RemoveScreenReceiver(roomId, peerUid, direction);
    }
    int SetScreenSource(DWORD roomId, DWORD peerUid, const RECT& rect, DWORD direction) override
    {
        // Changes the rectangle through the same screen receiver call for both directions;
        // direction tells the media controller which one is meant.
        return m_dlg.Media().UpdateScreenReceiver(roomId, peerUid, rect, direction);
    }
    void SetScreenReceiverValue(DWORD roomId, DWORD peerUid, DWORD send, DWORD value) override
    {
        m_dlg.Media().SetScreenReceiverValue(roomId, peerUid, send, value);
    }
    int QueryChunkSender(DWORD roomId, DWORD peerUid, int value) override
    {
        return m_dlg.Media().CallScreenReceiverSink(roomId, peerUid, value);
    }
    // The hub keeps no recordings: a start or stop is only written down.
    int ForwardRecordData(DWORD roomId, DWORD uid, int on, const char* path, const char*) override
    {
        qCInfo(lcMeetingHost) << "recording" << (on ? "start" : "stop") << "for" << uid << "in room" << roomId
                              << (path ? path : "") << ": no recording is written";
        // Zero is returned for a start as well as for a stop, and the last parameter is ignored.
        return 0;
    }
    bool FindVideoEntry(DWORD roomId, DWORD peerUid, DWORD local, HWND* window, RECT* localRect,
                        RECT* remoteRect) override
    {
        CAvRelay* hub = Hub();
        // Without a hub the result is false and the output parameters are left unwritten, so
        // callers must look at the result before using them.
        return hub && hub->FindVideoEntry(roomId, peerUid, local, window, localRect, remoteRect);
    }
    void SetVideoKeepAspect(DWORD roomId, DWORD peerUid, DWORD send, DWORD keepAspect) override
    {
        if (CAvRelay* hub = Hub())
            hub->SetVideoKeepAspect(roomId, peerUid, send, keepAspect);
    }
    DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) override { return m_dlg.Media().GetMicVolume(minimum, maximum); }
    DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) override
    {
        return m_dlg.Media().GetSpeakerVolume(minimum, maximum);
    }
    void SetMicVolume(DWORD position) override { m_dlg.Media().SetMicVolume(position); }
    void SetSpeakerVolume(DWORD position) override { m_dlg.Media().SetSpeakerVolume(position); }
    // A member whose details have not come yet opens with its uid; the window fills in when they come.
    void OpenUserDetails(std::uint32_t uid) override
    {
        // Works on a local copy, so setting the uid below does not alter the record in the main
        // window's lists. The copy ends with this call.
        UserRecord record{};
        // Details are taken over only if the record really belongs to this uid; otherwise the
        // window would show those of another user.
        if (const UserRecord* known = m_dlg.GetOrRequestUser(uid); known && known->uid == uid)
            record = *known;
        record.uid = uid;
        // The signed-in user may edit their own details, while anybody else's open for viewing.
        m_dlg.Details().OpenUserWindow(&record, uid == m_dlg.LoginUid() ? CUserInfoDlg::kEdit : CUserInfoDlg::kView);
    }

private:
    CMainDlg& m_dlg;
};

} // namespace

std::unique_ptr<IMeetingHost> MakeMeetingHost(CMainDlg& mainWindow)
{
    return std::make_unique<CMainMeetingHost>(mainWindow);
}

// The lambdas capture the main window by reference and do not test whether it still exists, unlike
// the friend notice hooks, which use a QPointer. The links must not be called after the window has
// gone.
MeetingLinks MakeMeetingLinks(CMainDlg& main)
{
    MeetingLinks links;
    links.isTopMost = [&main] { return main.IsTopMost(); };
    links.setTopMost = [&main](bool on) { main.SetTopMost(on); };
    links.publishMediaRoutes = [&main] { main.Media().PublishMediaRoutes(); };
    links.queueMessageBox = [&main](const QString& text) { main.QueueMessageBox(text, AppTitle(), MB_OK); };
    links.peerAvControl = [&main](const MeetingControlRecord& record) { return main.Chats().OnPeerAvControl(record); };
    links.chatWindow = [&main](std::uint32_t uid) { return main.FindChatWindow(uid); };
    return links;
}
