/*
 * Builds the column of command buttons beside the member tree and the two volume sliders, and
 * keeps the button marks in step with the meeting's state. The side page shows either the user's
 * own commands or those for one member, whose uid is held in pageMemberUid. ShowMemberCommands
 * switches to a member and sets every mark afresh, while the smaller setters change single marks
 * as activities start and stop. Button clicks return as queued OnCommand calls.
 */
#include "VideoMeetDlg.h"

#include "BitmapSliderCtrl.h"
#include "VmtSidePage.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QSplitter>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr int kSidePageWidth = 96;
constexpr int kSliderWidth = 80;
constexpr COLORREF kThumb = RGB(0, 0, 196);
constexpr COLORREF kPressedThumb = RGB(0, 0, 255);

// Member command page buttons that mirror running activities.
constexpr int kMarkSendAudio = 1346;
constexpr int kMarkSendVideo = 1347;
constexpr int kMarkRecvAudio = 1349;
constexpr int kMarkRecvVideo = 1350;
constexpr int kMarkWhiteboard = 1351;
constexpr int kMarkSendScreen = 1352;
constexpr int kMarkRecvScreen = 1353;
constexpr int kMarkApplyWhiteboardBroadcast = 1355;
constexpr int kMarkApplyScreenBroadcast = 1356;
constexpr int kMarkApplyAvBroadcast = 1397;
constexpr int kMarkWhiteboardRight = 1358;
constexpr int kMarkAllowAvBroadcast = 1398;

// A volume slider with the mixer's range and position (0..100 when the mixer gives none).
void InitVolumeSlider(CBitmapSliderCtrl& slider, DWORD position, DWORD minimum, DWORD maximum)
{
    slider.SetThumbColors(kThumb, kPressedThumb);
    slider.ResetBackground(true);
    // A mixer without a usable range, such as 0 to 0, gets 0 to 100, so the slider can still be
    // moved. The range goes in before the value because the slider clamps a value to the range it
    // has at that moment.
    if (maximum <= minimum) {
        minimum = 0;
        maximum = 100;
    }
    slider.setRange(static_cast<int>(minimum), static_cast<int>(maximum));
    slider.setValue(static_cast<int>(position));
}

} // namespace

void CVideoMeetDlg::BuildSidePage(QSplitter* treeRow)
{
    // The buttons' commands run after the click has finished, as the menu commands do.
    m_sidePage = new CVmtSidePage(treeRow, [this](unsigned id) {
        QMetaObject::invokeMethod(this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
    });
    m_sidePage->setObjectName(QStringLiteral("sidePage532"));
    // 96 is the least width; a page whose content needs more gets that instead.
    m_sidePage->setFixedWidth(std::max(kSidePageWidth, m_sidePage->ContentWidth()));
    treeRow->addWidget(m_sidePage);
    m_sidePage->ShowOwnPage();
}

QWidget* CVideoMeetDlg::BuildVolumeSliders()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_micSlider = new CBitmapSliderCtrl(Qt::Horizontal, box);
    m_micSlider->setObjectName(QStringLiteral("slider1291"));
    m_speakerSlider = new CBitmapSliderCtrl(Qt::Horizontal, box);
    m_speakerSlider->setObjectName(QStringLiteral("slider1294"));
    DWORD minimum = 0;
    DWORD maximum = 100;
    DWORD position = m_host.GetMicVolume(minimum, maximum);
    InitVolumeSlider(*m_micSlider, position, minimum, maximum);
    // The limits are set back to 0 and 100 so that nothing left from the microphone query carries
    // over to the speaker.
    minimum = 0;
    maximum = 100;
    position = m_host.GetSpeakerVolume(minimum, maximum);
    InitVolumeSlider(*m_speakerSlider, position, minimum, maximum);
    for (const auto& [text, slider] : {std::pair{"话 筒", m_micSlider}, std::pair{"声 音", m_speakerSlider}}) {
        slider->setFixedWidth(kSliderWidth);
        row->addWidget(new QLabel(QString::fromUtf8(text), box));
        row->addWidget(slider);
    }
    // Set only after the start values, so opening the window changes no volume.
    connect(m_micSlider, &QSlider::valueChanged, this,
            [this](int value) { m_host.SetMicVolume(static_cast<DWORD>(value)); });
    connect(m_speakerSlider, &QSlider::valueChanged, this,
            [this](int value) { m_host.SetSpeakerVolume(static_cast<DWORD>(value)); });
    return box;
}

void CVideoMeetDlg::OnViewMemberProfile()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0)
        return;
    m_host.OpenUserDetails(uid);
}

void CVideoMeetDlg::ShowMemberCommands(bool memberIsHost, std::uint32_t uid)
{
    // Uid 0 and a uid that is no longer a member both lead back to the own page, so the member
    // page is not filled without a member record.
    const ConferenceMember* member = uid ? FindMember(uid) : nullptr;
    if (!member) {
        m_sidePage->ShowOwnPage();
        return;
    }
    // The uid is stored and the member page shown before any mark is set, because
    // RefreshMediaMarks goes through SetMemberPageMark, which drops marks while the own page shows
    // or another uid is stored.
    pageMemberUid = uid;
    m_sidePage->ShowMemberPage();
    m_sidePage->SetMemberMode(localIsHost != 0, memberIsHost);
    // The marks come from different sources: the open views between this user and the member, the
    // window's own broadcast states, and the member's record for the whiteboard right.
    const std::pair<int, bool> marks[] = {
        {kMarkWhiteboard, FindView(VIEW_WHITEBOARD, uid, 1) != nullptr},
        {kMarkRecvScreen, FindView(VIEW_SCREEN, uid, 0) != nullptr},
        {kMarkSendScreen, FindView(VIEW_SCREEN, uid, 1) != nullptr},
        {kMarkApplyWhiteboardBroadcast, wbBroadcasting == 1},
        {kMarkApplyScreenBroadcast, screenBroadcasting == 1},
        {kMarkApplyAvBroadcast, videoBroadcasting != 0 || audioBroadcasting != 0},
        {kMarkWhiteboardRight, member->wbBroadcastRight != 0},
    };
    for (const auto& [control, on] : marks)
        m_sidePage->SetMemberMark(control, on);
    RefreshMediaMarks(uid);
}

void CVideoMeetDlg::RefreshMediaMarks(std::uint32_t uid)
{
    const ConferenceMember* member = FindMember(uid);
    if (!member)
        return;
    // The broadcast permission is a single button, so it is marked as soon as either the video or
    // the audio flag is set.
    const std::pair<int, bool> marks[] = {
        {kMarkSendVideo, member->sendVideo != 0},
        {kMarkRecvVideo, member->recvVideo != 0},
        {kMarkSendAudio, member->sendAudio != 0},
        {kMarkRecvAudio, member->recvAudio != 0},
        {kMarkAllowAvBroadcast, member->recvVideoBroadcast != 0 || member->recvAudioBroadcast != 0},
    };
    for (const auto& [control, on] : marks)
        SetMemberPageMark(uid, control, on);
}

// Sets one mark on the member page if that page is showing this uid. A dropped mark is not stored;
// ShowMemberCommands works it out again from the current state when the member's page opens.
void CVideoMeetDlg::SetMemberPageMark(std::uint32_t uid, int control, bool on)
{
    // The page shows one member at a time; another member's mark waits for its page.
    if (!m_sidePage || m_sidePage->ShowingOwn() || pageMemberUid != uid)
        return;
    m_sidePage->SetMemberMark(control, on);
}

void CVideoMeetDlg::SetOwnButtonMark(int control, bool on)
{
    if (m_sidePage)
        m_sidePage->SetOwnMark(control, on);
}

void CVideoMeetDlg::MarkBroadcastButtons(unsigned id, bool on)
{
    // A broadcast command's own button, and its button on the member page (0: none there).
    struct BroadcastMarks {
        unsigned command;
        int ownControl;
        int memberControl;
    };
    // For example, ID_BROADCAST_SCREEN with on set marks own button 1404 and member page button
    // 1356, while ID_BROADCAST_VIDEO marks only 1410. An id that is not in the table changes
    // nothing.
    static constexpr BroadcastMarks kMarks[] = {
        {ID_BROADCAST_AV, 1982, kMarkApplyAvBroadcast},
        {ID_BROADCAST_VIDEO, 1410, 0},
        {ID_BROADCAST_AUDIO, 1411, 0},
        {ID_BROADCAST_WHITEBOARD, 1403, kMarkApplyWhiteboardBroadcast},
        {ID_BROADCAST_SCREEN, 1404, kMarkApplyScreenBroadcast},
    };
    for (const auto& marks : kMarks) {
        if (marks.command != id)
            continue;
        SetOwnButtonMark(marks.ownControl, on);
        // The mark is about this user's broadcast and not about a certain member, so it goes to
        // whichever member the page shows.
        if (marks.memberControl != 0)
            SetMemberPageMark(pageMemberUid, marks.memberControl, on);
    }
}
