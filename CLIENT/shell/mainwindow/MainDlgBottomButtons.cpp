/*
 * Builds the button row at the bottom of the main window and reaches its buttons by command id.
 * SetupBottomButtons fills m_bottomButtons from a table of picture ids and adds one text button;
 * the lookup and the repaint walk that list. A click passes the button's id to OnCommand, so each
 * id needs its case there.
 */
#include "MainDlg.h"

#include "BitmapRgnButton.h"
#include "ClientSettings.h"
#include "GbkText.h"

namespace {

struct BottomButtonRow {
    int id;
    UINT normal;
    UINT pressed;
    UINT hover;
};

// The hover picture is numbered before the pressed one: button 1972 shows 858 at rest, 859 under
// the mouse and 860 while pressed.
constexpr BottomButtonRow kBottomButtons[] = {
    {1972, 858, 860, 859}, {1206, 861, 863, 862}, {1231, 864, 866, 865}, {1232, 867, 869, 868}, {1234, 870, 872, 871},
};

constexpr int kDialPadButton = 1442;
constexpr int kDialPadButtonWidth = 36;
constexpr int kDialPadButtonHeight = 20;

QString BottomButtonTip(int id)
{
    switch (id) {
    case 1972:
        return GbkToQString(RecordText(g_ClientSettings.szShortName));
    case 1206:
        return QStringLiteral("查找/添加好友");
    case 1231:
        return QStringLiteral("查看系统通知");
    case 1232:
        return QStringLiteral("网络%1").arg(GbkToQString(RecordText(MeetingRoomWord)));
    // Meant for 1234; a new table row without its own case would get this tip too.
    default:
        return QStringLiteral("系统菜单");
    }
}

} // namespace

void CMainDlg::SetupBottomButtons()
{
    // A second call must not add a second set of buttons and click connections.
    if (!m_bottomButtons.empty())
        return;
    for (const BottomButtonRow& row : kBottomButtons) {
        auto* button = new CBitmapRgnButton(this);
        button->setObjectName(QStringLiteral("button%1").arg(row.id));
        // A picture that cannot be read leaves the button without it; the toolkit logs which.
        button->LoadBitmaps(row.normal, row.pressed, row.hover, row.normal, 0, CBitmapRgnButton::kImageNatural);
        // The size comes from the loaded picture, so this has to follow LoadBitmaps.
        button->resize(button->GetBitmapWidth(), button->GetBitmapHeight());
        button->SetTooltipText(BottomButtonTip(row.id));
        connect(button, &QPushButton::clicked, this, [this, id = row.id] { OnCommand(static_cast<unsigned>(id)); });
        m_bottomButtons.emplace_back(row.id, button);
    }
    // The dial pad's button has no pictures of its own: it shows its text.
    auto* dialPad = new CBitmapRgnButton(QStringLiteral("拨号"), this);
    dialPad->setObjectName(QStringLiteral("button%1").arg(kDialPadButton));
    dialPad->resize(kDialPadButtonWidth, kDialPadButtonHeight);
    dialPad->SetTooltipText(QStringLiteral("拨号呼叫"));
    connect(dialPad, &QPushButton::clicked, this, [this] { OnCommand(kDialPadButton); });
    m_bottomButtons.emplace_back(kDialPadButton, dialPad);
    // Has to follow the loop: BottomButton finds 1232 only once its row is in the list, and the
    // result is used without a null check.
    if (!g_ClientSettings.bMenuExtras)
        BottomButton(1232)->hide();
}

void CMainDlg::RepaintBottomButtons()
{
    for (const auto& [id, button] : m_bottomButtons)
        button->update();
}

// Null for an id outside the list, and for every id before SetupBottomButtons has run.
CBitmapRgnButton* CMainDlg::BottomButton(int id) const
{
    for (const auto& [buttonId, button] : m_bottomButtons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
}
