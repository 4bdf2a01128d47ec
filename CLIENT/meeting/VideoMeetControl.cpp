/*
 * Handles the control records of a meeting room: applications from members, decisions from hosts
 * on speaking and broadcasting, and the context menus such commands come from. A record enters at
 * OnControlRecord, which hands those with an object to OnAvRequest and the rest to OnControl. At a
 * host, an application becomes a prompt taken from kHostPrompts, and AnswerHostPrompt later finds
 * the same row by its code and sends the decision. At a member, a decision counts once FromHost
 * accepts its sender. It then settles hasSpeakRight, speakApplyPending and speakApplyRecent, which
 * both apply commands check before sending again.
 */
#include "VideoMeetDlg.h"

#include "VmtSidePage.h"

#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MeetingRequests.h"
#include "MenuEx.h"
#include "MenuResource.h"
#include "MessageBoxes.h"
#include "ServerEvents.h"
#include "TimerSource.h"
#include "TreeCtrlEx.h"
#include "VorparaApi.h"

#include <QLoggingCategory>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// COLORREF keeps red in its lowest byte, so 255 equals RGB(255, 0, 0).
constexpr COLORREF kRed = 255;
constexpr UINT kMemberMenuId = 465;
// The IDS_ values are string ids for ResMessageBox; each call here pairs one message id with
// IDS_WARNING.
constexpr UINT IDS_WARNING = 32829;
constexpr UINT IDS_HAS_SPEAK_RIGHT = 32864;
constexpr UINT IDS_NOT_HOST_KICK = 32883;
constexpr UINT IDS_HOST_NOT_KICKED = 32884;
constexpr UINT IDS_APPLIED_RECENTLY = 32890;

// The source texts are UTF-8 while the text view and the names work in GBK, so each literal is
// converted before it is joined with a name or appended.
std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// The template is filled in as a QString and converted once at the end, because the template is
// UTF-8 and the name is GBK. With the name "Li", "您授予了 %1 发言权." gives "您授予了 Li 发言权." in GBK.
std::string Named(const char* utf8, const std::string& gbkName)
{
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(gbkName)));
}

// The requests every variant of the member menu offers.
std::vector<MenuTemplateItem> MemberRequests()
{
    using Item = MenuTemplateItem;
    return {
        Item::Command(CVideoMeetDlg::ID_RECV_AV, QStringLiteral("接收对方的视频音频")),
        Item::Command(CVideoMeetDlg::ID_SEND_AV, QStringLiteral("发送视频音频给对方")),
        Item::Command(CVideoMeetDlg::ID_RECV_VIDEO, QStringLiteral("接收对方的视频")),
        Item::Command(CVideoMeetDlg::ID_RECV_AUDIO, QStringLiteral("接收对方的音频")),
        Item::Command(CVideoMeetDlg::ID_SEND_VIDEO, QStringLiteral("向对方发送视频")),
        Item::Command(CVideoMeetDlg::ID_SEND_AUDIO, QStringLiteral("向对方发送音频")),
        Item::Command(CVideoMeetDlg::ID_SEND_SCREEN, QStringLiteral("把屏幕共享给对方")),
        Item::Command(CVideoMeetDlg::ID_RECV_SCREEN, QStringLiteral("请求共享对方的屏幕")),
        Item::Command(CVideoMeetDlg::ID_SHARE_WHITEBOARD, QStringLiteral("与对方共享白板")),
        Item::Command(CVideoMeetDlg::ID_VIEW_PROFILE, QStringLiteral("查看对方个人资料")),
    };
}

// The shared requests come first and the extra entries follow in the order given. The items are
// copied, since the elements of an initializer_list are const and cannot be moved from.
std::vector<MenuTemplateItem> WithRequests(std::initializer_list<MenuTemplateItem> more)
{
    std::vector<MenuTemplateItem> items = MemberRequests();
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// Sub-menus 0 to 3 are the member menu of the four (local host?, member host?) pairs, 4 the local video
// menu, which leaves out its last two entries.
void RegisterMemberMenu()
{
    using Item = MenuTemplateItem;
    // The order of the popups is a contract: LoadMemberMenu picks one by its index. The order
    // inside the local video popup matters too, because ShowLocalVideoMenu removes entries by
    // position.
    RegisterMenuResource(kMemberMenuId, {
        Item::Popup(QStringLiteral("主持人-会员"), WithRequests({
            Item::Separator(),
            Item::Command(CVideoMeetDlg::ID_GRANT_SPEAK, QStringLiteral("授予其发言权")),
            Item::Command(CVideoMeetDlg::ID_REVOKE_SPEAK, QStringLiteral("取消其发言权")),
            Item::Command(CVideoMeetDlg::ID_KICK, QStringLiteral("把对方请出会议室")),
            Item::Separator(),
            Item::Command(CVideoMeetDlg::ID_TOGGLE_WHITEBOARD_RIGHT, QStringLiteral("允许其广播白板")),
            Item::Command(CVideoMeetDlg::ID_REVOKE_WHITEBOARD_RIGHT, QStringLiteral("取消其广播白板的权限")),
            Item::Command(CVideoMeetDlg::ID_REVOKE_SCREEN_RIGHT, QStringLiteral("取消其广播屏幕的权限")),
            Item::Command(CVideoMeetDlg::ID_TOGGLE_AV_RIGHT, QStringLiteral("允许其广播视音频")),
        })),
        Item::Popup(QStringLiteral("会员-主持人"), WithRequests({
            Item::Separator(),
            Item::Command(CVideoMeetDlg::ID_APPLY_SPEAK_TO, QStringLiteral("申请发言权")),
        })),
        Item::Popup(QStringLiteral("主持人-主持人"), MemberRequests()),
        Item::Popup(QStringLiteral("会员-会员"), MemberRequests()),
        Item::Popup(QStringLiteral("本地视频"), {
            Item::Command(CVideoMeetDlg::ID_OPEN_LOCAL_VIDEO, QStringLiteral("打开本地视频")),
            Item::Command(CVideoMeetDlg::ID_CLOSE_LOCAL_VIDEO, QStringLiteral("关闭本地视频")),
            Item::Command(CVideoMeetDlg::ID_BROADCAST_AV, QStringLiteral("广播我的视频和音频")),
            Item::Separator(),
            Item::Command(CVideoMeetDlg::ID_AV_WIZARD, QStringLiteral("音视频调节")),
            Item::Command(CVideoMeetDlg::ID_RECORD_LOCAL, QStringLiteral("录制本地视频和音频")),
            Item::Separator(),
        }),
    });
}

// The host's answer prompts: application subcommand, prompt code, text, what accept and decline send.
struct HostPrompt {
    // Subcommand of the incoming record; it selects the row in OnControl when the record is a
    // request.
    const char* application;
    // Travels with the prompt and selects the row again in AnswerHostPrompt, so no two rows may
    // share a code.
    const char* code;
    const char* text;
    // Subcommand sent back to the applicant on acceptance; refuse is its counterpart. Both have to
    // be words that the member's OnControl recognises.
    const char* grant;
    const char* refuse;
    // Line shown to the host after the decision, with %1 standing for the applicant's name, as in
    // refuseLine.
    const char* grantLine;
    const char* refuseLine;
};

// One row traced: a request "applyspk" from uid 1001 shows the first text with code FSBSAY.
// Accepting sends "givespk" to 1001, whose OnControl sets hasSpeakRight to 1; declining sends
// "cancelspk", which sets it to 0.
constexpr HostPrompt kHostPrompts[] = {
    {"applyspk", "FSBSAY", "%1 向您申请发言权,您是要 ", "givespk", "cancelspk", "您授予了 %1 发言权.\r\n\r\n",
     "您拒绝了 %1 的发言权申请.\r\n\r\n"},
    {"shrwdb", "FBDWBD", "%1 向您申请广播白板,您是要 ", "givewdb", "cancelwdb", "您授予了 %1 广播白板的权限.\r\n\r\n",
     "您拒绝了 %1 的广播白板的申请.\r\n\r\n"},
    {"shrscrn", "FBDSRN", "%1 向您申请广播屏幕,您是要 ", "givesrn", "cancelsrn", "您授予了 %1 广播屏幕的权限.\r\n\r\n",
     "您拒绝了 %1 的广播屏幕的申请.\r\n\r\n"},
    {"shraudio", "FBDAUD", "%1 向您申请广播音频,您是要 ", "giveAd", "cancelAd", "您授予了 %1 广播音频的权限.\r\n\r\n",
     "您拒绝了 %1 的广播音频的申请.\r\n\r\n"},
    {"shrvideo", "FBDVID", "%1 向您申请广播视频,您是要 ", "giveVd", "cancelVd", "您授予了 %1 广播视频的权限.\r\n\r\n",
     "您拒绝了 %1 的广播视频的申请.\r\n\r\n"},
    {"shrall", "FBDALL", "%1 向您申请广播视音频,您是要 ", "giveVA", "cancelVA", "您授予了 %1 广播视音频的权限.\r\n\r\n",
     "您拒绝了 %1 的广播视音频的申请.\r\n\r\n"},
};

// Compares whole words with case, so "giveAd" matches and "givead" does not.
bool OneOf(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words) {
        if (text == word)
            return true;
    }
    return false;
}

} // namespace

// Guards every decision that changes a right: the sender must be in hostList at this moment. With
// an empty list each decision is dropped, so the list has to be filled before decisions can take
// effect.
bool CVideoMeetDlg::FromHost(std::uint32_t uid, const char* what) const
{
    for (const auto& member : hostList) {
        if (member->user.uid == uid)
            return true;
    }
    qCWarning(lcMeeting) << "host decision" << what << "from" << uid << ", who is no host of room" << roomId
                         << "; dropped";
    return false;
}

// Closes the local application, whatever the answer was. Callers set hasSpeakRight first, because
// the side page is given its new value at the end.
void CVideoMeetDlg::EndSpeakApplication(std::uint32_t hostUid)
{
    // The timer would otherwise fire later and clear speakApplyRecent of a newer application.
    KillTimer(GetSafeHwnd(), TIMER_SPEAK_APPLY);
    speakApplyPending = 0;
    speakApplyRecent = 0;
    // The answer may come from another host than the one asked: no cancel link of the application stays.
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end();) {
        if (it->first == "CRASAY") {
            DisableLinksByCode("CRASAY", it->second);
            // erase returns the next valid iterator; advancing the erased one would be undefined
            // behaviour.
            it = m_pendingRequests.erase(it);
        } else {
            ++it;
        }
    }
    // Covers the answering host as well when the pending list held no entry for that uid.
    DisableLinksByCode("CRASAY", hostUid);
    if (m_sidePage)
        m_sidePage->SetOwnSpeakRight(localIsHost != 0, hasSpeakRight == 1);
}

void CVideoMeetDlg::OnControlRecord(const MeetingControlRecord& record)
{
    if (record.hasObject)
        OnAvRequest(record.src, record.subcmd, record.object, record.isRequest, record.resultYes);
    else
        OnControl(record);
}

// Sorts a record by subcommand and by isRequest, since the same word can be an application at a
// host and its answer at a member. Returns 0 for an application that reached a non-host, otherwise
// 1 or the result of showing the prompt or of OnBroadcastControl; OnControlRecord does not use the
// value.
int CVideoMeetDlg::OnControl(const MeetingControlRecord& record)
{
    FlashCaption();
    // As a string_view the subcommand is compared by its text; comparing character pointers would
    // compare addresses.
    const std::string_view sub = record.subcmd;
    const std::uint32_t sender = record.src;
    for (const HostPrompt& prompt : kHostPrompts) {
        // An answer with the same word is skipped here and falls through to the branches below the
        // loop.
        if (sub != prompt.application || !record.isRequest)
            continue;
        if (localIsHost == 0) {
            qCInfo(lcMeeting) << "application" << record.subcmd << "of" << sender << "reached a member; ignored";
            return 0;
        }
        // Applications are accepted from plain attendees; a sender who is a host or has already
        // left the room gets no prompt.
        const bool attendee = std::any_of(attendeeList.begin(), attendeeList.end(),
                                          [sender](const auto& m) { return m->user.uid == sender; });
        if (!attendee) {
            qCInfo(lcMeeting) << "application" << record.subcmd << "of" << sender << ", who is no attendee; ignored";
            return 1;
        }
        if (sub == "applyspk" || sub == "shrwdb")
            FlashCaption();
        return AppendAnswerPrompt(Named(prompt.text, m_host.UserDisplayName(sender)), prompt.code, sender) ? 1 : 0;
    }
    // Requests with this word have returned from the loop, so this is the host's answer to the
    // local application, with resultYes as the verdict.
    if (sub == "applyspk") {
        if (!FromHost(sender, record.subcmd))
            return 1;
        hasSpeakRight = record.resultYes ? 1 : 0;
        AppendAlert(Gbk("系统消息："), Gbk(record.resultYes ? "主持人批准了您的发言权申请，您可以发言了.\r\n"
                                                            : "主持人未批准您的发言权申请.\r\n"));
        EndSpeakApplication(sender);
        return 1;
    }
    // The same word withdraws a right and refuses an application, so the local state picks the
    // message: right held, withdrawn; application pending, refused; neither, no message. The test
    // has to run before hasSpeakRight is cleared.
    if (sub == "cancelspk") {
        if (!FromHost(sender, record.subcmd))
            return 1;
        if (hasSpeakRight == 1)
            AppendAlert(Gbk("系统消息："), Gbk("主持人取消了您的发言权.\r\n"));
        else if (speakApplyPending == 1)
            AppendAlert(Gbk("系统消息："), Gbk("主持人未批准您的发言权申请.\r\n"));
        hasSpeakRight = 0;
        EndSpeakApplication(sender);
        return 1;
    }
    if (sub == "givespk") {
        if (!FromHost(sender, record.subcmd))
            return 1;
        // A repeated grant leaves the right as it is and shows no second message.
        if (hasSpeakRight == 0)
            AppendAlert(Gbk("系统消息："), Gbk("主持人向您授予了发言权.\r\n"));
        hasSpeakRight = 1;
        EndSpeakApplication(sender);
        return 1;
    }
    // The first five words are application words again, here as answers; the others are grants and
    // withdrawals of broadcasting rights. All of them need a host as sender before
    // OnBroadcastControl sees them.
    if (OneOf(sub, {"shrwdb", "shrscrn", "shraudio", "shrvideo", "shrall", "givewdb", "givesrn", "giveAd", "giveVd",
                    "giveVA", "cancelwdb", "cancelsrn", "cancelAd", "cancelVd", "cancelVA"}))
        return FromHost(sender, record.subcmd) ? OnBroadcastControl(record) : 1;
    qCInfo(lcMeeting) << "control" << record.subcmd << "from" << sender << "is unknown; ignored";
    return 1;
}

// Returns true when the code belongs to the table, even if no decision was sent, and false when no
// row has it, so the caller can tell a host prompt from other links.
bool CVideoMeetDlg::AnswerHostPrompt(const char* code, std::uint32_t uid, bool accept)
{
    for (const HostPrompt& prompt : kHostPrompts) {
        if (std::strcmp(code, prompt.code) != 0)
            continue;
        const std::string name = m_host.UserDisplayName(uid);
        // One member at a time may broadcast a screen. While roomScreenBusy is 1 an acceptance
        // tells the host so and sends nothing; a refusal still goes out.
        if (accept && std::strcmp(prompt.code, "FBDSRN") == 0 && roomScreenBusy == 1) {
            AppendSystemText(Gbk("已经有他人正在广播屏幕。\r\n"));
            return true;
        }
        SendMeetingGrantSpeak(roomId, uid, accept ? prompt.grant : prompt.refuse, 0, 0);
        AppendSystemText(Named(accept ? prompt.grantLine : prompt.refuseLine, name));
        return true;
    }
    return false;
}

// Common end of both apply commands. The flags and the timer are set after the send has succeeded,
// so a failed send leaves the member free to try again at once.
void CVideoMeetDlg::SendSpeakApplication(std::uint32_t hostUid)
{
    if (!SendMeetingAskSpeak(roomId, hostUid, "applyspk")) {
        AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
        return;
    }
    // Pending lasts until a host answers, recent until the timer fires. Both must be 1 to block a
    // new application, so an unanswered one holds the member back for SPEAK_APPLY_MS.
    speakApplyPending = 1;
    speakApplyRecent = 1;
    AppendNotice(Gbk("您正在向主持人申请发言权，"));
    ShowPendingNotice(3, hostUid, "say");
    SetTimer(GetSafeHwnd(), TIMER_SPEAK_APPLY, SPEAK_APPLY_MS);
}

// Applies to the first host of the list, without regard to the selection in the tree.
void CVideoMeetDlg::OnApplySpeak()
{
    if (localIsHost == 1)
        return;
    if (hasSpeakRight == 1) {
        AppendText(Gbk("您已经有了发言权，不用再申请。\r\n"), kRed, false);
        return;
    }
    if (speakApplyPending == 1 && speakApplyRecent == 1) {
        ResMessageBox(IDS_APPLIED_RECENTLY, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (hostList.empty()) {
        AppendText(Named("%1已经没有主持人，无法申请发言权。", ""), kRed, false);
        return;
    }
    SendSpeakApplication(hostList.front()->user.uid);
}

// Applies to the host selected in the tree. The state checks come before the selection, so a
// member who may not apply is told why even with no row selected.
void CVideoMeetDlg::OnApplySpeakTo()
{
    if (localIsHost == 1) {
        AppendAlert(Gbk("系统提示："), Gbk("您是主持人，不需要申请发言权。\r\n"));
        return;
    }
    if (hasSpeakRight == 1) {
        ResMessageBox(IDS_HAS_SPEAK_RIGHT, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (speakApplyPending == 1 && speakApplyRecent == 1) {
        ResMessageBox(IDS_APPLIED_RECENTLY, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::uint32_t uid = SelectedMemberUid();
    // Silently ends for no selection, for the local user and for a row outside the host branch, as
    // a plain member cannot grant the right.
    if (uid == 0 || uid == m_host.OwnUid() || !SelectedIsHostChild())
        return;
    SendSpeakApplication(uid);
}

// Grants without a prior application. The member's side handles the same "givespk" as for an
// accepted prompt.
void CVideoMeetDlg::OnGrantSpeak()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0)
        return;
    if (localIsHost == 0) {
        AppendAlert(Gbk("系统提示："), Gbk("您不是主持人，没有此操作权限。\r\n"));
        return;
    }
    if (!SendMeetingGrantSpeak(roomId, uid, "givespk", 0, 0)) {
        AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
        return;
    }
    AppendAlert(Gbk("系统提示："), Gbk("您授予了 ") + SelectedMemberText() + Gbk(" 发言权\r\n"));
}

// Withdraws the right from another member; a local user who is no host, or who selected himself,
// gets no message.
void CVideoMeetDlg::OnRevokeSpeak()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0 || localIsHost != 1 || uid == m_host.OwnUid())
        return;
    if (!SendMeetingGrantSpeak(roomId, uid, "cancelspk", 0, 0)) {
        AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
        return;
    }
    AppendAlert(Gbk("系统提示："), Gbk("您取消了 ") + SelectedMemberText() + Gbk(" 的发言权\r\n"));
}

// The checks run from the local user's right to the target: not a host, target is a host, target
// is oneself. This method sends the request and reports it, but removes nobody from the member
// lists itself.
void CVideoMeetDlg::OnKickMember()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0)
        return;
    if (localIsHost == 0) {
        ResMessageBox(IDS_NOT_HOST_KICK, IDS_WARNING, this, MB_OK);
        return;
    }
    if (SelectedIsHostChild()) {
        ResMessageBox(IDS_HOST_NOT_KICKED, IDS_WARNING, this, MB_OK);
        return;
    }
    if (uid == m_host.OwnUid())
        return;
    if (!SendMeetingKick(roomId, uid)) {
        AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
        return;
    }
    AppendAlert(Gbk("系统提示："), Gbk("您把 ") + SelectedMemberText() + Gbk(" 请出了") + MeetingRoomWord + Gbk("。\r\n"));
}

// Decides by the position in the tree, not by the member's isHost field. A missing tree or
// selection counts as no.
bool CVideoMeetDlg::SelectedIsHostChild() const
{
    const QTreeWidgetItem* item = m_tree ? m_tree->currentItem() : nullptr;
    return item && item->parent() == m_hostNode;
}

void CVideoMeetDlg::ShowMemberMenu(const QPoint& at)
{
    // Both caption nodes have no parent, so a right-click on them or on empty space opens no menu.
    QTreeWidgetItem* item = m_tree->itemAt(at);
    if (!item || !item->parent())
        return;
    // The chosen command runs after this method has returned and works on the current row, so the
    // clicked row must become the current one.
    m_tree->setCurrentItem(item);
    const std::uint32_t uid = item->data(0, Qt::UserRole).toUInt();
    const ConferenceMember* member = FindMember(uid);
    if (member) {
        pageMemberUid = uid;
        ShowMemberCommands(member->isHost, uid);
    }
    // A uid without a member record is treated as a plain member, so the menu still opens.
    const bool memberIsHost = member && member->isHost == 1;
    const int variant = localIsHost == 1 ? (memberIsHost ? kMenuHostHost : kMenuHostMember)
                                         : (memberIsHost ? kMenuMemberHost : kMenuMemberMember);
    COwnerDrawMenu* menu = LoadMemberMenu(variant);
    if (!menu)
        return;
    // The check marks show what is running with this member right now. For views the last argument
    // tells the direction: 1 marks the shared screen sent, 0 the one received.
    const struct {
        unsigned id;
        bool on;
    } marks[] = {
        {ID_SEND_AV, IsMediaActive(uid, MEDIA_SEND_AV) != 0},
        {ID_RECV_AV, IsMediaActive(uid, MEDIA_RECV_AV) != 0},
        {ID_SEND_VIDEO, IsMediaActive(uid, MEDIA_SEND_VIDEO) != 0},
        {ID_RECV_VIDEO, IsMediaActive(uid, MEDIA_RECV_VIDEO) != 0},
        {ID_SEND_AUDIO, IsMediaActive(uid, MEDIA_SEND_AUDIO) != 0},
        {ID_RECV_AUDIO, IsMediaActive(uid, MEDIA_RECV_AUDIO) != 0},
        {ID_SHARE_WHITEBOARD, FindView(VIEW_WHITEBOARD, uid, 1) != nullptr},
        {ID_RECV_SCREEN, FindView(VIEW_SCREEN, uid, 0) != nullptr},
        {ID_SEND_SCREEN, FindView(VIEW_SCREEN, uid, 1) != nullptr},
        {ID_REVOKE_SCREEN_RIGHT, !memberIsHost && roomScreenBusy == 1 && roomScreenOwner == uid},
    };
    for (const auto& mark : marks)
        menu->CheckMenuItem(mark.id, mark.on);
    menu->popup(m_tree->viewport()->mapToGlobal(at));
}

// Builds the menu afresh on each call, so marks and removed entries of the previous opening do not
// carry over. The root is a member because popup returns before the user chooses and the menu has
// to outlive the caller.
COwnerDrawMenu* CVideoMeetDlg::LoadMemberMenu(int subMenu)
{
    RegisterMemberMenu();
    delete m_memberMenuRoot;
    m_memberMenuRoot = new CMenuEx(this);
    m_memberMenuRoot->LoadMenu(kMemberMenuId);
    m_memberMenuRoot->SetBkColor(RGB(240, 243, 250));
    COwnerDrawMenu* menu = m_memberMenuRoot->GetSubMenu(subMenu);
    m_memberMenu = menu;
    if (!menu)
        return nullptr;
    // The command runs once the menu has closed, so a modal window it opens is not nested in the menu.
    connect(menu, &COwnerDrawMenu::MenuCommand, this, [this](int id) {
        QMetaObject::invokeMethod(this, [this, id] { OnCommand(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
    });
    return menu;
}

void CVideoMeetDlg::ShowLocalVideoMenu(const QPoint& globalPos)
{
    COwnerDrawMenu* menu = LoadMemberMenu(kMenuLocalVideo);
    if (!menu)
        return;
    // The local recording is not offered here: the entry and the separator behind it go.
    for (int i = 0; i < 2; ++i) {
        const QList<QAction*> actions = menu->actions();
        if (actions.size() > 5)
            menu->removeAction(actions[5]);
    }
    // Open and close are marked like a pair of radio buttons: exactly one of them carries the
    // mark, according to localAvOpen.
    menu->CheckMenuItem(ID_OPEN_LOCAL_VIDEO, localAvOpen == 1);
    menu->CheckMenuItem(ID_CLOSE_LOCAL_VIDEO, localAvOpen != 1);
    menu->CheckMenuItem(ID_BROADCAST_AV, videoBroadcasting == 1 || audioBroadcasting == 1);
    menu->popup(globalPos);
}
