/*
 * Builds the column of the local user's command buttons and later changes their look by control
 * id. Clicks go straight to the sink given to the constructor; the methods here touch only text,
 * icon, mark and enabled state.
 */
#include "VmtMySubButPage.h"

#include "HoverIconButton.h"

#include <array>

namespace {

constexpr std::array<VmtPageButton, 7> kOwnButtons = {{
    {1982, "广播视音频", 544, 32906},
    {1410, "广播视频", 543, 32907},
    {1411, "广播音频", 542, 32908},
    {1403, "广播白板", 541, 32892},
    {1404, "广播屏幕", 540, 32893},
    {1413, "邀请", 599, 1284},
    {1412, "音视频调节", 598, 32914},
}};

// Must stay in kOwnButtons: the map is indexed with it and the pointer used without a check.
constexpr int kInviteControl = 1413;

} // namespace

CVmtMySubButPage::CVmtMySubButPage(QWidget* parent, VmtCommandSink sink)
    : QWidget(parent), m_buttons(MakeVmtButtonColumn(*this, kOwnButtons, sink))
{
}

// Only text and icon change; in both looks the button sends command 1284.
void CVmtMySubButPage::SetHostLook(bool localIsHost)
{
    CHoverIconButton& invite = *m_buttons[kInviteControl];
    if (localIsHost)
        SetVmtButtonLook(invite, "邀请", 599);
    else
        SetVmtButtonLook(invite, "申请发言权", 539);
}

void CVmtMySubButPage::SetSpeakRight(bool localIsHost, bool hasRight)
{
    // Off only for an attendee who holds the right: false || !true gives false.
    m_buttons[kInviteControl]->setEnabled(localIsHost || !hasRight);
}

void CVmtMySubButPage::SetMark(int control, bool on)
{
    if (CHoverIconButton* button = Button(control))
        SetVmtButtonMark(*button, on);
}

CHoverIconButton* CVmtMySubButPage::Button(int control) const
{
    return FindVmtButton(m_buttons, control);
}
