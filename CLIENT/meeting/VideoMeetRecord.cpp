/*
 * Starts and stops recordings of other members and of the local user, and settles running ones
 * before the room is left. Each start asks for a file, passes it to the host through
 * ForwardRecordData with 1 and then sets a flag; each stop sends 0 with empty names and clears the
 * flag. The flags, one per member plus localRecording, decide whether a stop does anything, so
 * repeated stops are harmless. The chosen path is kept until then, because the stop message shows
 * it.
 */
#include "VideoMeetDlg.h"

#include "GbkText.h"
#include "MessageBoxes.h"
#include "Prompter.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr COLORREF kRed = 255;

// A text with the member's name (or a file) in place of %1 (GBK).
std::string Named(const char* utf8, const std::string& gbkName)
{
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(gbkName)));
}

// The same with the file in place of %2.
std::string NamedWithFile(const char* utf8, const std::string& gbkName, const std::string& gbkFile)
{
    // One arg call fills both places, so a member name containing "%2" is not replaced by the file
    // name.
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(gbkName), GbkToQString(gbkFile)));
}

// The save dialog of a recording; empty when cancelled.
std::string ChooseRecordFile(QWidget* parent, const std::string& gbkName)
{
    // The suggestion is the name plus the extension: "Li" is offered as "Li.srb". The returned
    // path is GBK, as the record fields and the host call take it.
    const QString path = Prompter().GetSaveFileName(parent, QString(), GbkToQString(gbkName) + QStringLiteral(".srb"),
                                                    QStringLiteral("(*.srb)"));
    return path.isEmpty() ? std::string() : QStringToGbk(path);
}

bool AskLeave(QWidget* parent, const char* utf8)
{
    return AppMessageBox(QString::fromUtf8(utf8), parent, MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

} // namespace

// Returns 0 when the uid is no member or the save dialog is cancelled. Asking for the state that
// already holds only prints a line and returns 1.
int CVideoMeetDlg::RecordMember(std::uint32_t uid, int on)
{
    ConferenceMember* member = FindMember(uid);
    if (!member)
        return 0;
    const std::string name = m_host.UserDisplayName(uid);
    if (on && member->recording == 1) {
        AppendText(Named("您已经在为用户 %1 录像。\r\n", name), kRed, false);
        return 1;
    }
    if (on) {
        const std::string path = ChooseRecordFile(this, member->user.nick);
        // On cancel nothing has been stored or sent yet, so there is nothing to undo.
        if (path.empty())
            return 0;
        GbkSafeCopy(member->recordFile, sizeof member->recordFile, path.c_str());
        m_host.ForwardRecordData(roomId, uid, 1, member->recordFile, member->user.nick);
        AppendText(Named("您正在为用户 %1 录像。\r\n", name), kRed, false);
        member->recording = 1;
        return 1;
    }
    if (member->recording != 1) {
        AppendText(Named("您没有为用户 %1 录像。\r\n", name), kRed, false);
        return 1;
    }
    StopMemberRecording(*member);
    return 1;
}

void CVideoMeetDlg::StopMemberRecording(ConferenceMember& member)
{
    if (member.recording != 1)
        return;
    m_host.ForwardRecordData(roomId, member.user.uid, 0, "", "");
    AppendText(NamedWithFile("您停止为用户 %1 录像,录像文件保存为：%2 \r\n", m_host.UserDisplayName(member.user.uid),
                             member.recordFile),
               kRed, false);
    member.recording = 0;
}

void CVideoMeetDlg::StopAllMemberRecordings()
{
    for (ConferenceMemberList* list : {&hostList, &attendeeList}) {
        for (const auto& member : *list) {
            // The local user is in the lists too, but its recording is tracked by localRecording
            // and ended by StopLocalRecording.
            if (member->user.uid != m_host.OwnUid())
                StopMemberRecording(*member);
        }
    }
}

// Works as a toggle: a running local recording is stopped, otherwise the local video is opened
// first so that the stream check below can see it.
void CVideoMeetDlg::OnRecordLocal()
{
    if (localRecording == 1) {
        StopLocalRecording();
        return;
    }
    OpenLocalVideo();
    // No local audio stream is ever registered, so a local recording cannot start.
    if (localVideoStream == 0 || localAudioStream == 0) {
        AppendNotice(Utf8ToGbk("打开本地视频和音频失败，无法进行录制。\r\n"));
        return;
    }
    const std::string path = ChooseRecordFile(this, localName);
    if (path.empty())
        return;
    localRecordPath = path;
    m_host.ForwardRecordData(roomId, m_host.OwnUid(), 1, localRecordPath.c_str(), (localName + ".srb").c_str());
    AppendNotice(Utf8ToGbk("正在进行本地录像。\r\n"));
    localRecording = 1;
}

void CVideoMeetDlg::StopLocalRecording()
{
    if (localRecording != 1)
        return;
    localRecording = 0;
    m_host.ForwardRecordData(roomId, m_host.OwnUid(), 0, "", "");
    AppendNotice(Named("您停止本地录像，录像文件保存为：%1 \r\n", localRecordPath));
}

// Returns -1 if the user wants to stay, 1 if recordings were stopped and 0 if none was running.
int CVideoMeetDlg::CheckRecordingsBeforeLeave()
{
    if (localRecording == 1) {
        if (!AskLeave(this, "  您正在进行本地录像，退出会议将停止录像并自动保存录像数据，\r\n\r\n  您确实要退出吗？ "))
            return -1;
        // One consent covers everything: with a local recording and two member recordings running,
        // the user is asked once and all three stop.
        StopLocalRecording();
        StopAllMemberRecordings();
        return 1;
    }
    for (const ConferenceMemberList* list : {&hostList, &attendeeList}) {
        for (const auto& member : *list) {
            if (member->user.uid == m_host.OwnUid() || member->recording != 1)
                continue;
            if (!AskLeave(this, "  您正在为其他会议成员录像，退出会议将停止录像并自动保存录像数据，\r\n\r\n  您确实要退出吗？ "))
                return -1;
            // The first member found recording triggers the question, and a yes stops them all, so
            // the loop has no reason to go on.
            StopAllMemberRecordings();
            return 1;
        }
    }
    return 0;
}
