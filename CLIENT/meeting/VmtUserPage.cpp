/*
 * Builds one column of buttons from a table and shows the subset that fits the roles of the local
 * user and the selected member. ModeFor turns the two host flags into a mode number, SetMode hides
 * the whole column and then shows the common buttons plus those of the mode, and ContentHeight
 * measures what is left showing. The buttons live in one map keyed by the first number of each
 * table row.
 */
#include "VmtUserPage.h"

#include "HoverIconButton.h"

#include <array>
#include <span>

namespace {

constexpr std::array<VmtPageButton, 17> kMemberButtons = {{
    {1346, "发送音频", 542, 32902},
    {1347, "发送视频", 543, 32901},
    {1349, "接收音频", 545, 32904},
    {1350, "接收视频", 543, 32903},
    {1351, "共享白板", 541, 32875},
    {1352, "发送屏幕", 540, 32876},
    {1353, "接收屏幕", 540, 32877},
    {1378, "查看对方资料", 373, 32853},
    {1354, "申请发言权", 539, 32856},
    {1355, "申请广播白板", 541, 32892},
    {1356, "申请广播屏幕", 540, 32893},
    {1397, "申请广播视音频", 544, 32906},
    {1357, "授予发言权", 539, 32855},
    {1358, "允许广播白板", 541, 32880},
    {1359, "取消广播屏幕", 540, 32883},
    {1398, "允许广播视音频", 544, 32909},
    {1360, "请出会议室", 387, 32854},
}};

// The ids in these three lists must also stand in kMemberButtons, because SetMode uses the
// looked-up button without a check.
constexpr std::array kAlwaysShown = {1346, 1347, 1349, 1350, 1351, 1352, 1353, 1378};
constexpr std::array kHostOverAttendee = {1357, 1358, 1359, 1398, 1360};
constexpr std::array kAttendeeToHost = {1354, 1355, 1356, 1397};

std::span<const int> ModeButtons(int mode)
{
    if (mode == 0)
        return kHostOverAttendee;
    if (mode == 2)
        return kAttendeeToHost;
    // Modes 1 and 3, where both sides have the same role, add nothing to the common buttons.
    return {};
}

} // namespace

CVmtUserPage::CVmtUserPage(QWidget* parent, VmtCommandSink sink)
    : QWidget(parent), m_buttons(MakeVmtButtonColumn(*this, kMemberButtons, sink))
{
    HideAllButtons();
}

int CVmtUserPage::ModeFor(bool localIsHost, bool memberIsHost)
{
    if (localIsHost)
        return memberIsHost ? 1 : 0;
    return memberIsHost ? 2 : 3;
}

void CVmtUserPage::HideAllButtons()
{
    for (const auto& [control, button] : m_buttons)
        button->hide();
}

void CVmtUserPage::ClearMarks()
{
    for (const auto& [control, button] : m_buttons)
        SetVmtButtonMark(*button, false);
}

void CVmtUserPage::SetMode(int mode)
{
    m_mode = mode;
    HideAllButtons();
    for (const int control : kAlwaysShown)
        m_buttons[control]->show();
    for (const int control : ModeButtons(mode))
        m_buttons[control]->show();
    adjustSize();
}

void CVmtUserPage::SetMark(int control, bool on)
{
    if (CHoverIconButton* button = Button(control))
        SetVmtButtonMark(*button, on);
}

CHoverIconButton* CVmtUserPage::Button(int control) const
{
    return FindVmtButton(m_buttons, control);
}

// Counts by isHidden, which reports a button's own hidden flag, so the result is right even while
// the page itself is not on screen. Mode 0 shows 8 + 5 = 13 buttons and gives 4 + 13 *
// (kVmtButtonHeight + 1).
int CVmtUserPage::ContentHeight() const
{
    int shown = 0;
    for (const auto& [control, button] : m_buttons)
        shown += button->isHidden() ? 0 : 1;
    return 4 + shown * (kVmtButtonHeight + 1);
}
