/*
 * Answers the chat windows' requests by passing them to the main window's controllers and lists.
 * Most methods are a single forward that picks the controller; the rest turn main window state
 * into what a chat window needs, such as a presence class, a peer card or the members of a group.
 * The host keeps no chat state of its own, so answers reflect the main window at the time of the
 * call. Work that starts on another thread, as in UseMediaRelay, is queued back to the window
 * thread.
 */
#include "MainChatHost.h"

#include "ChargeCenter.h"
#include "ChatDlg.h"
#include "ChatTalk.h"
#include "ChatWindowController.h"
#include "ClientSettings.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "DetailsController.h"
#include "DiscussController.h"
#include "FriendController.h"
#include "MainDlg.h"
#include "MainDlgHosts.h"
#include "UserLinkController.h"
#include "MediaController.h"
#include "MeetingController.h"
#include "NoticeController.h"
#include "PortraitController.h"
#include "PortraitManager.h"
#include "UserCardController.h"
#include "UserCardDlg.h"
#include "UserInfoDlg.h"
#include "WebLinkBuilders.h"
#include "WebPageController.h"
#include "WebSites.h"

#include <memory>

// The window leaves the list first, so that the media routes and the notices are brought up to
// date without it.
void CMainChatHost::RemoveChatWindow(std::uint32_t key)
{
    KeyedListRemove(&m_main.m_msgWindows, key);
    m_main.Media().PublishMediaRoutes();
    m_main.Notices().OnChatWindowClosed();
}

void CMainChatHost::FindOrRequestContact(std::uint32_t uid)
{
    // The qualified name calls the version in CUserLists itself, without virtual dispatch.
    m_main.CUserLists::FindOrRequestContact(uid);
}

bool CMainChatHost::IsContact(std::uint32_t uid) const
{
    return m_main.FindContact(uid) != nullptr;
}

bool CMainChatHost::IsBlacklisted(std::uint32_t uid) const
{
    return FindUserInList(&m_main.m_listBlack, uid) != nullptr;
}

// The chat's transport is not used; the request goes through the friend controller.
int CMainChatHost::AddContact(std::uint32_t uid, int kind, IChatTransport&)
{
    return m_main.Friends().AddContact(uid, kind);
}

std::uint32_t CMainChatHost::OwnPresenceClass() const
{
    // Tested before the status text, which may still say "online" after the connection is gone.
    if (m_main.m_bOnline != 1)
        return kPresenceLoggedOut;
    const std::string_view status = RecordText(m_main.m_ownUser.status);
    if (status == "online")
        return kPresenceAvailable;
    if (status == "hide")
        return kPresenceHidden;
    if (status == "logout" || status.empty())
        return kPresenceLoggedOut;
    // Any other status text counts as occupied, so a new status word lands here unless it gets its
    // own test above.
    return kPresenceOccupied;
}

void CMainChatHost::OpenUserWindow(UserRecord* user)
{
    // The user's own record opens for editing, anyone else's for viewing; a null user opens
    // nothing.
    if (user)
        m_main.Details().OpenUserWindow(user,
                                        user->uid == m_main.LoginUid() ? CUserInfoDlg::kEdit : CUserInfoDlg::kView);
}

QWidget* CMainChatHost::MakePeerCard(QWidget* chatWindow, UserRecord* user)
{
    if (!user)
        return nullptr;
    // The unique_ptr deletes the card if Create fails. On success release() gives it up, and
    // nothing here deletes it afterwards.
    auto card = std::make_unique<CUserCardDlg>();
    if (!card->Create(chatWindow))
        return nullptr;
    card->SetHost(&m_main.UserCards());
    card->SetEditMode(CUserCardDlg::kOtherCard);
    card->SetShopLink(user);
    card->UpdateStatus();
    return card.release();
}

void CMainChatHost::GroupPanelUpdateMember(UserRecord* user)
{
    if (user)
        m_main.ContactLists().GroupPanelUpdateMember(*user);
}

// Does nothing while there is no portrait manager.
void CMainChatHost::CheckPeerPortrait(std::uint32_t uid)
{
    if (CPortraitManager* portraits = m_main.Portraits().Manager())
        portraits->CheckContactPortrait(uid);
}

// An empty string means no advertisement: web ads are off or the address could not be built. The
// address has to fit the 300 byte buffer, terminator included.
std::string CMainChatHost::ChatAdAddress() const
{
    char address[300] = {};
    if (!m_main.WebAdsOn() || !BuildChatAdUrl(m_main.WebLinks(), address, sizeof address))
        return {};
    return address;
}

// The pointers are borrowed from m_listContacts, so they must not be kept once a contact may have
// been removed. An unknown group gives an empty list.
std::vector<UserRecord*> CMainChatHost::GroupContacts(std::uint32_t groupUid)
{
    std::vector<UserRecord*> members;
    const UserRecord* group = FindUserInList(&m_main.m_listGroups, groupUid);
    if (!group)
        return members;
    // A contact belongs to the group whose name its group field holds.
    const std::string_view name = RecordText(group->nick);
    for (const auto& contact : m_main.m_listContacts) {
        // Matching is by text, not by id: for a group whose nick is "Work", contacts whose group
        // field is "Work" are taken, and two groups of the same name would give the same members.
        if (RecordText(contact->group) == name)
            members.push_back(contact.get());
    }
    return members;
}

std::string CMainChatHost::OwnDisplayName() const
{
    return GetUserDisplayName(&m_main.m_ownUser);
}

std::uint32_t CMainChatHost::NextTransferSerial()
{
    return m_main.Peers().NextSerial();
}

// Shared by the whole program rather than owned by the main window, and never null.
CChargeCenter* CMainChatHost::Tutoring()
{
    return &ProgramChargeCenter();
}

void CMainChatHost::OpenQuickReplies()
{
    m_main.Chats().OpenQuickReplySettings();
}

// Presents are on offer exactly when a present page is configured.
bool CMainChatHost::OffersPresents() const
{
    return !ReadWebSites().presentPage.isEmpty();
}

int CMainChatHost::OpenPresentDialog(QWidget* parent, std::uint32_t uid)
{
    return m_main.WebPages().OpenPresentDialog(parent, uid);
}

void CMainChatHost::TouchRecentContact(std::uint32_t uid)
{
    m_main.ContactsArea().RecentAddUser(uid);
}

void CMainChatHost::RefreshUserLink(std::uint32_t uid)
{
    m_main.UserLinks().RefreshUserLink(m_main.FindUser(uid));
}

// The second argument, the kind of link, is ignored.
void CMainChatHost::RequestPeerLink(std::uint32_t uid, int)
{
    m_main.Peers().RequestPeerLink(uid);
}

int CMainChatHost::UseMediaRelay(std::uint32_t uid, int open)
{
    // The session's end is told on its own thread; the chat window hears of it on the window thread, and
    // only when it is still open. The sessions end, and stop calling this, before the main window goes.
    CMainDlg* main = &m_main;
    // The callback captures the main window and not this host, and looks the chat up by uid when
    // the queued call runs, so a chat closed in between is skipped. With main as the context
    // object, Qt drops the call if main is destroyed first.
    return m_main.Peers().UseMediaRelay(uid, open != 0, [main](std::uint32_t peer) {
        QMetaObject::invokeMethod(
            main,
            [main, peer] {
                if (CChatDlg* chat = main->FindChatWindow(peer))
                    chat->Talk().OnRelayClosed();
            },
            Qt::QueuedConnection);
    });
}

void CMainChatHost::OpenMeetingList()
{
    m_main.Meetings().OpenList();
}

void CMainChatHost::OpenDiscussion()
{
    m_main.Discussions().Start();
}

CScreenCaptureCtrl* CMainChatHost::ScreenCapture()
{
    return m_main.Media().ScreenCapture();
}

bool CMainChatHost::MeetingEnabled() const
{
    return g_ClientSettings.bMenuExtras != 0;
}

std::string CMainChatHost::MeetingServiceName() const
{
    return MeetingRoomWord;
}

// The chat window's screens are those of conference 0.
int CMainChatHost::AddScreenReceiver(std::uint32_t uid, HWND window, const RECT& rect, DWORD direction)
{
    return m_main.Media().AddScreenReceiver(0, uid, window, rect, direction);
}

int CMainChatHost::RemoveScreenReceiver(std::uint32_t uid, DWORD direction)
{
    return m_main.Media().RemoveScreenReceiver(0, uid, direction);
}

// Works on a receiver, whatever the name says: it hands a new rectangle to UpdateScreenReceiver
// for the same conference, uid and direction, and leaves the window out.
int CMainChatHost::SetScreenSource(std::uint32_t uid, const RECT& rect, DWORD direction)
{
    return m_main.Media().UpdateScreenReceiver(0, uid, rect, direction);
}

// The host keeps a reference to mainWindow, so the main window must outlive it.
std::unique_ptr<IChatHost> MakeChatHost(CMainDlg& mainWindow)
{
    return std::make_unique<CMainChatHost>(mainWindow);
}
