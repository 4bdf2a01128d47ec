/*
 * Keeps the room window's member list in step with the server's conference records and passes the
 * other record kinds to their handlers. OnMeetingRecord drops records of a different room and
 * dispatches the rest by command; list and join records end in AddMember, quit records in
 * RemoveMemberByUid. A member exists as a record in hostList or attendeeList, as a tree leaf, in
 * the counters and, unless it is the local user, in the recipient combo, so adding or removing one
 * has to change them together. Name and remark updates find the records by uid and then refresh
 * the tree and the combo.
 */
#include "VideoMeetDlg.h"

#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"
#include "ServerEvents.h"
#include "TreeCtrlEx.h"
#include "VmtSidePage.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QTreeWidgetItem>

#include <cstring>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {


// The comparison is bounded by the field size, so a command that fills cmd without a terminating
// zero is still read within the field.
bool Is(const MeetingRecordHead& record, const char* cmd)
{
    return std::strncmp(record.cmd, cmd, sizeof record.cmd) == 0;
}

std::string MemberText(const char* utf8, const std::string& gbkName)
{
    // Both values go in through one arg call, so a member name that contains "%2" is not expanded
    // again.
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(gbkName), GbkToQString(MeetingRoomWord)));
}

} // namespace

void CVideoMeetDlg::OnMeetingRecord(const MeetingRecordHead& record)
{
    if (record.mtid != roomId) {
        qCWarning(lcMeeting) << "conference record" << record.cmd << "of room" << record.mtid << "reached room"
                             << roomId << "; dropped";
        return;
    }
    // The command alone decides which struct the reference is cast to, so a new branch must pair a
    // command with the layout really sent under it. An "apply" record with isRequest 0 and a "swh"
    // record with a subcommand other than "msg" end at the log line.
    if (Is(record, "list"))
        OnMemberList(reinterpret_cast<const MeetingMemberRecord&>(record));
    else if (Is(record, "brd"))
        OnMemberJoinQuit(reinterpret_cast<const MeetingJoinRecord&>(record));
    else if (Is(record, "dele"))
        OnRoomClosed(reinterpret_cast<const MeetingLeaveRecord&>(record));
    else if (Is(record, "apply") && reinterpret_cast<const MeetingApplyRecord&>(record).isRequest)
        OnJoinApply(reinterpret_cast<const MeetingApplyRecord&>(record));
    else if (Is(record, "control"))
        OnControlRecord(reinterpret_cast<const MeetingControlRecord&>(record));
    else if (Is(record, "bulletin"))
        OnBulletin(reinterpret_cast<const MeetingBulletinRecord&>(record));
    else if (Is(record, "swh") && std::strcmp(reinterpret_cast<const MeetingDataRecord&>(record).subcmd, "msg") == 0)
        OnTextMsg(reinterpret_cast<const MeetingDataRecord&>(record));
    else
        qCInfo(lcMeeting) << "conference record" << record.cmd << "has no feature in this build; ignored";
}

void CVideoMeetDlg::OnMemberList(const MeetingMemberRecord& record)
{
    // AddMember does not look for duplicates; a repeated record would otherwise add a second leaf
    // and count the member twice.
    if (FindMember(record.uid)) {
        qCInfo(lcMeeting) << "member" << record.uid << "is listed already; repeated list ignored";
        return;
    }
    AddMember(record.uid, record.isCompere != 0, record.exip, record.inip, record.disport);
    if (record.uid == m_host.OwnUid()) {
        // The own record alone sets the host flag; joins never change it.
        localIsHost = record.isCompere != 0 ? 1 : 0;
        // The host role brings the right to speak with it; for an attendee hasSpeakRight stays as
        // it was.
        if (localIsHost)
            hasSpeakRight = 1;
        ApplyOwnRole(localIsHost != 0);
        return;
    }
    // Reached for members other than the local user who arrive by list record; the join path in
    // OnMemberJoinQuit does not make this call.
    m_host.StartPeerExchange(record.uid);
}

void CVideoMeetDlg::OnMemberJoinQuit(const MeetingJoinRecord& record)
{
    if (std::strcmp(record.subcmd, "join") == 0) {
        if (FindMember(record.uid)) {
            qCInfo(lcMeeting) << "member" << record.uid << "joined twice; ignored";
            return;
        }
        AddMember(record.uid, record.isCompere != 0, record.exip, record.inip, record.disport);
        AppendAlert(Utf8ToGbk("系统消息："), MemberText("%1 进入了%2。\r\n", m_host.UserDisplayName(record.uid)));
        AnnounceBroadcastsTo(record.uid);
        return;
    }
    if (std::strcmp(record.subcmd, "quit") != 0) {
        qCInfo(lcMeeting) << "member notice" << record.subcmd << "ignored";
        return;
    }
    // The local user's own quit ends the room just as a closing record does. A blank record is
    // enough, because OnRoomClosed reads nothing from it.
    if (record.uid == m_host.OwnUid()) {
        OnRoomClosed(MeetingLeaveRecord{});
        return;
    }
    ForgetMemberViews(record.uid);
    RemoveMemberByUid(record.uid);
}

void CVideoMeetDlg::OnRoomClosed(const MeetingLeaveRecord&)
{
    if (closing == 1)
        return;
    // Set before the box is queued, so a second closing record or an own quit that arrives
    // meanwhile returns at the check above and no second box appears.
    closing = 1;
    // The record arrived inside the connection's handler: the box comes after it returned.
    QMetaObject::invokeMethod(this, [this] {
        ResMessageBox(32887, 32829, this, MB_OK);
        Leave();
    }, Qt::QueuedConnection);
}

// Expects a uid that is not in the lists yet. The record, the leaf, both counters and the combo
// entry are made here in one go, and RemoveMemberByUid undoes the same set.
void CVideoMeetDlg::AddMember(std::uint32_t uid, bool isHost, const char* exip, const char* inip,
                              std::uint32_t disport)
{
    auto member = std::make_unique<ConferenceMember>();
    member->user.uid = uid;
    const std::string name = m_host.UserDisplayName(uid);
    GbkSafeCopy(member->user.nick, sizeof member->user.nick, name);
    member->isHost = isHost ? 1 : 0;
    GbkSafeCopy(member->extIp, sizeof member->extIp, exip ? exip : "0");
    GbkSafeCopy(member->inIp, sizeof member->inIp, inip ? inip : "0");
    member->disPort = disport;
    auto* leaf = new QTreeWidgetItem(isHost ? m_hostNode : m_attendeeNode);
    leaf->setText(0, GbkToQString(name));
    // MemberItem and SelectedMemberUid identify a leaf by this value, not by its text, so two
    // members with the same name stay distinct.
    leaf->setData(0, Qt::UserRole, uid);
    (isHost ? hostList : attendeeList).push_back(std::move(member));
    ++(isHost ? hostCount : attendeeCount);
    ++memberCount;
    UpdateNodeCaptions();
    if (uid != m_host.OwnUid())
        m_recipients->addItem(GbkToQString(name), uid);
}

void CVideoMeetDlg::RemoveMemberByUid(std::uint32_t uid)
{
    ConferenceMember* member = FindMember(uid);
    if (!member) {
        qCInfo(lcMeeting) << "quit of" << uid << ", who is no member; ignored";
        return;
    }
    if (roomScreenOwner == uid)
        roomScreenBusy = 0;
    if (pageMemberUid == uid && m_sidePage)
        m_sidePage->ShowOwnPage();
    StopMediaWithMember(uid);
    // Its views go, and its prompts and pending notices can no longer be answered.
    CloseView(VIEW_WHITEBOARD, uid, 1);
    CloseView(VIEW_SCREEN, uid, 0);
    CloseView(VIEW_SCREEN, uid, 1);
    if (CChatRichEd* view = TextView())
        view->DisableLinksOfUid(static_cast<long>(uid));
    // Read while the record still exists: RemoveMember takes it out of its list, and the counter
    // below still has to know which group it belonged to.
    const bool isHost = member->isHost != 0;
    AppendAlert(Utf8ToGbk("系统消息："), MemberText("%1 退出了%2。\r\n", m_host.UserDisplayName(uid)));
    RemoveMember(isHost ? hostList : attendeeList, uid, true);
    // Deleting a QTreeWidgetItem also detaches it from its parent node; if no leaf is found,
    // delete gets nullptr and does nothing.
    delete MemberItem(uid);
    --(isHost ? hostCount : attendeeCount);
    --memberCount;
    UpdateNodeCaptions();
    // Runs backwards so that a removal does not shift entries still to be checked, and stops at 1
    // so that entry 0 always stays.
    for (int i = m_recipients->count() - 1; i >= 1; --i) {
        if (m_recipients->itemData(i).toUInt() == uid)
            m_recipients->removeItem(i);
    }
}

QTreeWidgetItem* CVideoMeetDlg::MemberItem(std::uint32_t uid) const
{
    for (QTreeWidgetItem* node : {m_hostNode, m_attendeeNode}) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (node->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                return node->child(i);
        }
    }
    return nullptr;
}

void CVideoMeetDlg::UpdateNodeCaptions()
{
    m_hostNode->setText(0, QStringLiteral("主持人(%1人)").arg(hostCount));
    m_attendeeNode->setText(0, QStringLiteral("与会者(%1人)").arg(attendeeCount));
    if (m_countLabel)
        m_countLabel->setText(QStringLiteral("与会人数 %1").arg(memberCount));
}

// The pointers are borrowed from the lists, which keep ownership, so they must not be held past
// the removal of the member.
std::vector<ConferenceMember*> CVideoMeetDlg::MemberRecords(std::uint32_t uid) const
{
    std::vector<ConferenceMember*> found;
    for (const auto& member : hostList) {
        if (member->user.uid == uid) {
            found.push_back(member.get());
            break;
        }
    }
    // A host is updated alone; otherwise every attendee record of the uid.
    for (const auto& member : attendeeList) {
        if (member->user.uid == uid && (found.empty() || found.front()->isHost == 0))
            found.push_back(member.get());
    }
    return found;
}

void CVideoMeetDlg::ShowMemberName(std::uint32_t uid, const std::string& name)
{
    if (QTreeWidgetItem* leaf = MemberItem(uid))
        leaf->setText(0, GbkToQString(name));
    if (uid == m_host.OwnUid())
        return;
    for (int i = m_recipients->count() - 1; i >= 1; --i) {
        if (m_recipients->itemData(i).toUInt() == uid)
            m_recipients->removeItem(i);
    }
    // The entry is removed and appended again, so a renamed member moves to the end of the combo.
    m_recipients->addItem(GbkToQString(name), uid);
}

void CVideoMeetDlg::UpdateMemberInfo(std::uint32_t uid, std::int8_t gender, const char* nick, const char* displayName)
{
    const std::vector<ConferenceMember*> found = MemberRecords(uid);
    if (found.empty())
        return;
    // A non-empty display name wins, then the nick, then an empty text: displayName "" with nick
    // "Li" gives "Li".
    const std::string name = displayName && *displayName ? displayName : (nick ? nick : "");
    for (ConferenceMember* member : found) {
        member->user.gender = gender;
        // The member's nick stands for its shown name in the room's lines.
        GbkSafeCopy(member->user.nick, sizeof member->user.nick, name);
    }
    ShowMemberName(uid, name);
}

void CVideoMeetDlg::UpdateMemberRemark(std::uint32_t uid, const char* remark)
{
    const std::vector<ConferenceMember*> found = MemberRecords(uid);
    // A null or empty remark changes nothing, so this method cannot clear a remark that was set
    // earlier.
    if (found.empty() || !remark || !*remark)
        return;
    for (ConferenceMember* member : found) {
        if (!member->user.remark.get())
            member->user.remark = std::make_unique<ContactRemarkRecord>();
        member->user.remark->uid = uid;
        GbkSafeCopy(member->user.remark->name, sizeof member->user.remark->name, remark);
    }
    ShowMemberName(uid, remark);
}
