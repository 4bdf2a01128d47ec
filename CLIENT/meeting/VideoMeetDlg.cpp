/*
 * Builds the meeting room window, routes its commands, messages and timers, and takes it down
 * again. Create must follow the constructor: it makes the menu and the widgets, then opens the
 * connections to the conference server. Menus and command buttons meet in OnCommand, while server
 * and child window messages arrive at OnWindowMessage. Leaving runs through OnClose, Leave,
 * CloseMeetingWindow and TearDown, where the flags closing, netFailed and m_tornDown keep
 * overlapping close requests from running twice. hostList and attendeeList own the member records
 * that the other methods look up by uid.
 */
#include "VideoMeetDlg.h"

#include "AppFolder.h"
#include "ChatRichEd.h"
#include "BulletinPage.h"
#include "ChatLink.h"
#include "ChatViewFrame.h"
#include "CustomTabTypes.h"
#include "ElidedLabel.h"
#include "MeetCompactButtons.h"
#include "MeetFullScreenDlg.h"
#include "MeetVideoZoomDlg.h"
#include "ClientSettings.h"
#include "CpuMeterWnd.h"
#include "GbkText.h"
#include "LoginRequests.h"
#include "MeetingRequests.h"
#include "MenuEx.h"
#include "MenuResource.h"
#include "MeetTextLinks.h"
#include "MessageBoxes.h"
#include "PeerConnList.h"
#include "ResourceStrings.h"
#include "ScreenArea.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "TimerSource.h"
#include "TreeCtrlEx.h"
#include "VideoSubPage.h"
#include "VirConnApi.h"
#include "WhiteBoardPage.h"
#include "WinRect.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include <functional>
#include <limits>

// The one definition of this category; the other sources of the window declare it with
// Q_DECLARE_LOGGING_CATEGORY, and a second definition would break the link.
Q_LOGGING_CATEGORY(lcMeeting, "vorlan.meeting")

namespace {

constexpr UINT kMenuBarId = 323;
// Posted to the host application, which shows the about box instead of this window.
constexpr unsigned kMainAbout = 40004;
constexpr COLORREF kRed = 255;
// The caption nodes keep these numbers in the same role where member rows keep their uid. A row
// therefore has to be recognised as a member by having a parent, not by its number.
constexpr int kHostNodeData = 400;
constexpr int kAttendeeNodeData = 401;
constexpr int kCpuMeterWidth = 164;
constexpr int kCpuMeterId = 1314;
constexpr UINT kCpuSampleMs = 1000;
// The sliders' picture of the device settings stands for the settings button.
constexpr unsigned kSettingsIcon = 598;
constexpr int kLeastNameWidth = 40;

// The room menu of the window's menu bar.
void RegisterRoomMenu()
{
    using Item = MenuTemplateItem;
    // The ids are what OnCommand switches on, and EnableMenuCommand finds entries by id as well,
    // so entries can be moved between the popups without touching either.
    RegisterMenuResource(kMenuBarId, {
        Item::Popup(QStringLiteral("会议(&M)"), {
            Item::Command(CVideoMeetDlg::ID_SETTINGS, QStringLiteral("会议设置")),
            Item::Command(CVideoMeetDlg::ID_INVITE, QStringLiteral("邀请他人参加会议")),
            Item::Command(CVideoMeetDlg::ID_PUBLISH_BULLETIN, QStringLiteral("发布会议公告")),
            Item::Command(CVideoMeetDlg::ID_CLEAR_BULLETIN, QStringLiteral("清除会议公告")),
            Item::Command(CVideoMeetDlg::ID_AV_SETUP, QStringLiteral("音视频调节")),
            Item::Command(CVideoMeetDlg::ID_AUDIO_SETTINGS, QStringLiteral("音频设置")),
            Item::Separator(),
            Item::Command(CVideoMeetDlg::ID_LEAVE, QStringLiteral("退出会议(&Q)")),
        }),
        Item::Popup(QStringLiteral("广播(&B)"), {
            Item::Command(CVideoMeetDlg::ID_BROADCAST_WHITEBOARD, QStringLiteral("广播白板")),
            Item::Command(CVideoMeetDlg::ID_BROADCAST_SCREEN, QStringLiteral("广播屏幕")),
            Item::Command(CVideoMeetDlg::ID_BROADCAST_AV, QStringLiteral("广播视音频")),
            Item::Command(CVideoMeetDlg::ID_BROADCAST_VIDEO, QStringLiteral("广播视频")),
            Item::Command(CVideoMeetDlg::ID_BROADCAST_AUDIO, QStringLiteral("广播音频")),
        }),
        Item::Popup(QStringLiteral("窗口(&W)"), {
            Item::Command(CVideoMeetDlg::ID_MODE_NORMAL, QStringLiteral("普通窗口模式")),
            Item::Command(CVideoMeetDlg::ID_MODE_VIDEO, QStringLiteral("视频窗口模式")),
            Item::Command(CVideoMeetDlg::ID_MODE_FOUR, QStringLiteral("四分屏幕")),
            Item::Command(CVideoMeetDlg::ID_MODE_ONE_AND_FIVE, QStringLiteral("一大五小屏幕")),
            Item::Command(CVideoMeetDlg::ID_MODE_NINE, QStringLiteral("九分屏幕")),
            Item::Command(CVideoMeetDlg::ID_MODE_THIRTY_SIX, QStringLiteral("三十六分屏幕")),
        }),
        Item::Popup(QStringLiteral("帮助(&H)"), {
            Item::Command(CVideoMeetDlg::ID_ABOUT, QStringLiteral("关于(&A)")),
        }),
    });
}

// Takes the colour apart because COLORREF stores blue in the high byte and red in the low one, the
// reverse of a QRgb value.
QTextCharFormat SongFormat(int points, COLORREF colour)
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(points);
    format.setForeground(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    return format;
}

// Built on first use and shared afterwards. Callers that need another colour change a copy, as
// AppendText does.
const QTextCharFormat& SystemFormat()
{
    static const QTextCharFormat format = SongFormat(9, RGB(121, 130, 193));
    return format;
}

// A text of the window with the room term in place of its %1 (GBK).
std::string RoomText(const char* utf8)
{
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord)));
}

} // namespace

// Sets up the bare window; the widgets and connections wait for Create. The host is kept as a
// reference and used up to the destructor, so it must outlive the window.
CVideoMeetDlg::CVideoMeetDlg(IMeetingHost& host, QWidget* parent)
    : QDialog(parent), startTick(GetTickCount()), m_host(host), m_peerConns(std::make_unique<CPeerConnList>())
{
    setObjectName(QStringLiteral("videoMeetDlg"));
    setWindowTitle(QStringLiteral("视频会议"));
    // A separate top-level window, as on the desktop.
    setWindowFlag(Qt::Window);
}

// Covers a window destroyed without going through OnClose. After a regular leave m_tornDown is
// already set and the call returns at once.
CVideoMeetDlg::~CVideoMeetDlg()
{
    TearDown();
}

// The order of the steps matters: the menu bar goes into the layout, localName into the labels,
// and text appended before the view exists would be dropped.
bool CVideoMeetDlg::Create()
{
    BuildMenu();
    LoadLocalSettings(kMeetSettingsIni, settings);
    localName = m_host.OwnDisplayName();
    BuildWidgets();
    // Hosts get the bulletin commands from their own "list" record.
    m_publishButton->setEnabled(false);
    m_clearButton->setEnabled(false);
    EnableMenuCommand(ID_PUBLISH_BULLETIN, false);
    EnableMenuCommand(ID_CLEAR_BULLETIN, false);
    AppendAlert(RoomText("欢迎进入%1，本次的主要内容是："), roomSubject + "\r\n");
    InitViewTabs();
    // The window opens in text mode.
    SwitchToTextMode();
    // Set once all widgets exist and before the first request goes out.
    initDone = 1;
    // Asked for after BuildWidgets, since OnBulletin discards a text that arrives while there is
    // no bulletin page.
    SendMeetingBulletinGet(roomId);
    // Port 0 stands for an address not yet known. It is resolved before inet_addr reads
    // mcuAddress, which yields the address in network byte order.
    if (mcuPort == 0)
        ResolveMcuAddress();
    mcuIp = inet_addr(mcuAddress);
    m_host.ConnectLocalMcu(m_host.LocalMcuPort());
    m_host.OpenMcuConnection(mcuIp, static_cast<int>(mcuPort), MCU_SHORT_ID, roomId);
    // Keeps ticking until TearDown; OnTimer decides at each tick whether an echo can be sent.
    SetTimer(GetSafeHwnd(), TIMER_ECHO, ECHO_MS);
    KeepOnScreenWhenShown(*this);
    return true;
}

// Has to run before BuildWidgets, which hands m_menuBar to the layout.
void CVideoMeetDlg::BuildMenu()
{
    RegisterRoomMenu();
    m_menu = new CMenuEx(this);
    m_menu->LoadMenu(kMenuBarId);
    m_menu->SetBkColor(RGB(240, 243, 250));
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("meetMenuBar"));
    m_menu->AttachMenuBar(m_menuBar);
    // The command runs once the menu has closed, so a modal window it opens is not nested in the menu.
    for (QAction* top : m_menuBar->actions()) {
        // Gives null for a top entry without a popup of this class; such an entry has no
        // MenuCommand signal to connect.
        auto* popup = qobject_cast<COwnerDrawMenu*>(top->menu());
        if (!popup)
            continue;
        connect(popup, &COwnerDrawMenu::MenuCommand, this, [this](int id) {
            QMetaObject::invokeMethod(this, [this, id] { OnCommand(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
        });
    }
}

// Creates the window in three columns: bulletin and member tree, text view with input, local
// picture with received videos. Splitter children take their index from the order of creation, and
// the stretch factors below rely on it.
void CVideoMeetDlg::BuildWidgets()
{
    setStyleSheet(QStringLiteral("CVideoMeetDlg { background: rgb(240,243,250); }"));
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menuBar);

    m_statusRow = new QWidget(this);
    auto* status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    // Names give way before the window outgrows a small screen.
    m_roomLabel = new CElidedLabel(GbkToQString(roomName), kLeastNameWidth, this);
    m_roomLabel->setObjectName(QStringLiteral("meet_name"));
    m_userLabel = new CElidedLabel(GbkToQString(localName), kLeastNameWidth, this);
    m_userLabel->setObjectName(QStringLiteral("user_name"));
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("memberCount"));
    m_settingsButton = MakeImageButton(this, 1286, QStringLiteral("设置"), kSettingsIcon);
    status->addWidget(m_roomLabel);
    status->addWidget(m_countLabel);
    status->addStretch();
    auto* cpuLabel = new QLabel(QStringLiteral("CPU使用"), this);
    cpuLabel->setObjectName(QStringLiteral("label1312"));
    status->addWidget(cpuLabel);
    m_cpuMeter = new CCpuMeterWnd(this);
    m_cpuMeter->SetBarWidth(kCpuMeterWidth);
    m_cpuMeter->SetExtent(kCpuMeterWidth);
    // The meter takes its height from the CPU label, so the label has to be created first.
    m_cpuMeter->Create(QRect(0, 0, kCpuMeterWidth, cpuLabel->sizeHint().height()), this, kCpuMeterId);
    m_cpuMeter->setFixedSize(kCpuMeterWidth, cpuLabel->sizeHint().height());
    m_cpuMeter->StartSampling(kCpuSampleMs);
    status->addWidget(m_cpuMeter);
    status->addWidget(BuildVolumeSliders());
    status->addWidget(m_userLabel);
    // The image buttons of the room's commands, beside the settings.
    const struct {
        int control;
        unsigned command;
        const char* text;
        unsigned icon;
    } commandButtons[] = {
        {1264, ID_APPLY_SPEAK, "申请发言", 539},
        {1400, ID_BROADCAST_AV, "广播视音频", 544},
        {1401, ID_BROADCAST_WHITEBOARD, "广播白板", 541},
        {1265, ID_BROADCAST_SCREEN, "广播屏幕", 540},
    };
    for (const auto& entry : commandButtons) {
        QPushButton* button = MakeImageButton(this, entry.control, QString::fromUtf8(entry.text), entry.icon);
        // The click comes after this method has returned and the array is gone, so the lambda
        // keeps its own copy of the command.
        const unsigned command = entry.command;
        connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        status->addWidget(button);
    }
    status->addWidget(m_settingsButton);
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { OnCommand(ID_SETTINGS); });

    auto* splitter = new QSplitter(this);
    auto* left = new QSplitter(Qt::Vertical, splitter);
    m_bulletin = new CBulletinPage(left);
    m_bulletin->SetOwner(this);
    m_bulletin->View()->SetOwnerUid(m_host.OwnUid());
    m_bulletin->setMinimumSize(160, 140);
    // The side page stands beside the tree, in the tree's height.
    auto* treeRow = new QSplitter(left);
    treeRow->setHandleWidth(1);
    treeRow->setChildrenCollapsible(false);
    m_tree = new CTreeCtrlEx(treeRow);
    // Wide enough for a member's name beside the side page.
    m_tree->setMinimumWidth(140);
    BuildSidePage(treeRow);
    treeRow->setStretchFactor(0, 1);
    // The bulletin is index 0 and the row with the tree index 1, so on enlarging the tree side is
    // favoured.
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 2);
    m_tree->setObjectName(QStringLiteral("membersTree"));
    m_tree->setHeaderHidden(true);
    m_tree->SetDrawStyle(1);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(215,232,249); }"));
    m_hostNode = new QTreeWidgetItem(m_tree);
    m_hostNode->setData(0, Qt::UserRole, kHostNodeData);
    m_attendeeNode = new QTreeWidgetItem(m_tree);
    m_attendeeNode->setData(0, Qt::UserRole, kAttendeeNodeData);
    m_hostNode->setExpanded(true);
    m_attendeeNode->setExpanded(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });
    // A double click has its own handler and would otherwise also fold or unfold the node.
    m_tree->setExpandsOnDoubleClick(false);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnTreeDoubleClick(item); });
    // Without this policy Qt does not emit customContextMenuRequested. The position comes in
    // viewport coordinates, which is what itemAt in ShowMemberMenu expects.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMemberMenu(at); });
    UpdateNodeCaptions();

    // The text view's link clicks reach this window through the pane.
    auto* centre = new CLinkRelayPane(*this, splitter);
    m_leftPane = left;
    m_centrePane = centre;
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChatViewFrame(centre);
    m_view->Create(centre, QRect(0, 0, 400, 300));
    m_view->setObjectName(QStringLiteral("meetTextView"));
    m_view->GetRichEdit()->SetDisplayOnly(1);
    // The text of a long meeting should not run into a length limit.
    m_view->GetRichEdit()->SetTextLimit(std::numeric_limits<int>::max());
    m_view->GetRichEdit()->SetOwnerUid(m_host.OwnUid());
    m_view->show();
    // Runs before the text view enters the layout, so whatever it adds to centreLayout stands
    // above the text.
    BuildViewArea(centre, centreLayout);
    centreLayout->addWidget(m_view, 3);
    m_inputArea = BuildInputArea(centre);
    centreLayout->addWidget(m_inputArea);

    // The right-hand column: the local picture above the rows of received videos.
    auto* right = new QSplitter(Qt::Vertical, splitter);
    m_rightPane = right;
    right->addWidget(BuildLocalVideoBar(right));
    m_localVideo = new QWidget(right);
    m_localVideo->setObjectName(QStringLiteral("localVideoArea"));
    // The same 176 by 144 that LocalVideoRect falls back to while this widget does not exist.
    m_localVideo->setMinimumSize(176, 144);
    m_tiles = new CVideoSubPage(m_host, roomId, right);
    m_tiles->SetLayout(CVideoSubPage::LIST);
    WireTilesPage();
    // Index 2 is the page of received videos, after the bar and the local picture; extra height
    // goes to it. In the outer splitter index 1 is the centre column, which takes extra width.
    right->setStretchFactor(2, 1);
    splitter->setStretchFactor(1, 1);

    layout->addWidget(m_statusRow);
    layout->addWidget(splitter, 1);
}

// Null until BuildWidgets has made the view; the append methods check this and then do nothing.
CChatRichEd* CVideoMeetDlg::TextView() const
{
    return m_view ? m_view->GetRichEdit() : nullptr;
}

// Searches the hosts before the attendees and returns null for an unknown uid. The list keeps
// ownership, so the pointer must not be used after the member is removed.
ConferenceMember* CVideoMeetDlg::FindMember(std::uint32_t uid) const
{
    for (const ConferenceMemberList* list : {&hostList, &attendeeList}) {
        for (const auto& member : *list) {
            if (member->user.uid == uid)
                return member.get();
        }
    }
    return nullptr;
}

// With freeIt false the record is handed to the caller, for instance to move it to the other list.
// Null can mean freed or not found. Unlike FreeMemberList it does not touch the member's audio and
// video relays.
std::unique_ptr<ConferenceMember> CVideoMeetDlg::RemoveMember(ConferenceMemberList& list, std::uint32_t uid,
                                                              bool freeIt)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->user.uid != uid)
            continue;
        // The record is moved out before erase, which would otherwise destroy it. The loop must
        // not continue afterwards, as erase has invalidated the iterator.
        std::unique_ptr<ConferenceMember> member = std::move(*it);
        list.erase(it);
        if (freeIt)
            return nullptr;
        return member;
    }
    return nullptr;
}

// Ends the relays while the uids are still at hand; after clear nothing would be left to name them
// by.
void CVideoMeetDlg::FreeMemberList(ConferenceMemberList& list)
{
    for (const auto& member : list) {
        if (member->sendAudio)
            m_host.RemoveAvRelaySource(roomId, member->user.uid, 1);
        if (member->sendVideo)
            m_host.RemoveAvRelayStream(roomId, member->user.uid, 1);
    }
    list.clear();
}

// Takes GBK text. In chat style the text is black at 11 points and the colour argument is ignored;
// otherwise it is the 9 point system style in the given colour.
void CVideoMeetDlg::AppendText(std::string_view text, COLORREF colour, bool chatStyle)
{
    CChatRichEd* view = TextView();
    if (!view)
        return;
    QTextCharFormat format = chatStyle ? SongFormat(11, RGB(0, 0, 0)) : SystemFormat();
    if (!chatStyle)
        format.setForeground(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    view->AppendText(text, format);
}

// Adds no line break of its own, so the title and the message share a line and the caller ends the
// message with "\r\n".
void CVideoMeetDlg::AppendAlert(std::string_view first, std::string_view second)
{
    AppendText(first, kRed, false);
    AppendText(second, kRed, false);
}

void CVideoMeetDlg::ShowTipPicture()
{
    CChatRichEd* view = TextView();
    if (!view)
        return;
    // The user may have clicked anywhere in the text. Moving the cursor to the end first makes the
    // picture land before the notice that follows.
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    // A still picture: it needs no picture control, and a missing file leaves only the text.
    view->InsertPictureAsBitmap(Utf8ToGbk(GetAppPath("MeetBack/Tips.bmp")));
}

void CVideoMeetDlg::AppendNotice(std::string_view text)
{
    ShowTipPicture();
    AppendSystemText(text);
}

void CVideoMeetDlg::AppendSystemText(std::string_view text)
{
    if (CChatRichEd* view = TextView())
        view->AppendText(text, SystemFormat());
}

// Looks through the entries directly inside each popup of the menu bar. It changes the menu alone;
// buttons with the same command have to be enabled separately, as Create does for the bulletin.
void CVideoMeetDlg::EnableMenuCommand(unsigned id, bool on)
{
    if (!m_menuBar)
        return;
    for (QAction* top : m_menuBar->actions()) {
        // A top entry without a popup yields an empty list instead of a null access.
        for (QAction* action : top->menu() ? top->menu()->actions() : QList<QAction*>()) {
            if (COwnerDrawMenu::CommandOf(action) == id)
                action->setEnabled(on);
        }
    }
}

// The rectangle is in the coordinates of the whole dialog, because the stream is opened with the
// dialog's handle and not with that of the small widget.
RECT CVideoMeetDlg::LocalVideoRect() const
{
    const QRect area = m_localVideo ? QRect(m_localVideo->mapTo(this, QPoint()), m_localVideo->size()) : QRect(0, 0, 176, 144);
    return ToWinRect(area);
}

// An open camera returns 1 at once, so callers can ask repeatedly without adding a second stream
// or a second line of text. Otherwise the host's result is returned, where 0 is a failure.
int CVideoMeetDlg::EnsureLocalCamera()
{
    if (localAvOpen == 1)
        return 1;
    AppendText(Utf8ToGbk("您打开了本地视频。\r\n"), kRed, false);
    const int opened = m_host.AddAvRelayStream(roomId, m_host.OwnUid(), GetSafeHwnd(), LocalVideoRect(), hiddenRect,
                                               1, 0, 1);
    if (opened == 0)
        AppendNotice(Utf8ToGbk("打开视频设备失败。\r\n"));
    localAvOpen = 1;
    return opened;
}

namespace {

// Label 1338: a click on it opens the local video menu as the button beside it does.
class ClickLabel final : public QLabel {
public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Counts as a click if the left button is released inside the label. Dragging off before
        // releasing cancels it, as with a push button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    // Called without a check, so it must not be empty.
    std::function<void()> m_onClick;
};

} // namespace

QWidget* CVideoMeetDlg::BuildLocalVideoBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_localVideoButton = new QPushButton(QStringLiteral("本地视频"), bar);
    m_localVideoButton->setObjectName(QStringLiteral("button1283"));
    m_localVideoButton->setToolTip(QStringLiteral("本地视频音频控制"));
    // Push buttons in a QDialog are auto-default, so the Enter key could otherwise open this menu.
    m_localVideoButton->setAutoDefault(false);
    LetShrinkToText(*m_localVideoButton);
    connect(m_localVideoButton, &QPushButton::clicked, this, [this] {
        ShowLocalVideoMenu(m_localVideoButton->mapToGlobal(QPoint(0, m_localVideoButton->height())));
    });
    // The lambda reads m_localVideoLabel when clicked, by which time the assignment is done. The
    // menu opens at the label's lower left corner.
    m_localVideoLabel = new ClickLabel(GbkToQString(localName), bar, [this] {
        ShowLocalVideoMenu(m_localVideoLabel->mapToGlobal(QPoint(0, m_localVideoLabel->height())));
    });
    m_localVideoLabel->setObjectName(QStringLiteral("label1338"));
    row->addWidget(m_localVideoButton);
    row->addWidget(m_localVideoLabel, 1);
    return bar;
}

int CVideoMeetDlg::OpenLocalVideo()
{
    return EnsureLocalCamera();
}

// Ends picture and sound together, since both belong to the one state localAvOpen. Closing twice
// shows no second message.
void CVideoMeetDlg::CloseLocalVideo()
{
    if (!localAvOpen)
        return;
    AppendText(Utf8ToGbk("您关闭了本地视频和音频。\r\n"), kRed, false);
    m_host.RemoveAvRelayStream(roomId, m_host.OwnUid(), 1);
    m_host.RemoveAvRelaySource(roomId, m_host.OwnUid(), 1);
    if (m_localVideo)
        m_localVideo->update();
    localAvOpen = 0;
}

// The common entry for menu bar, context menus and buttons. The menus call it through the event
// queue, the buttons of the status row directly.
void CVideoMeetDlg::OnCommand(unsigned id)
{
    switch (id) {
    case ID_SETTINGS:
        OnSettings();
        break;
    case ID_LEAVE:
        OnClose();
        break;
    case ID_ABOUT:
        m_host.PostMainCommand(kMainAbout);
        break;
    case ID_AV_SETUP:
    case ID_AV_WIZARD:
        m_host.OpenAvWizard(this);
        break;
    case ID_AUDIO_SETTINGS:
        m_host.OpenAudioSettings(this);
        break;
    case ID_OPEN_LOCAL_VIDEO:
        OpenLocalVideo();
        break;
    case ID_CLOSE_LOCAL_VIDEO:
        CloseLocalVideo();
        break;
    // The menu entry and the invite button share one handler and differ in its argument.
    case ID_INVITE:
        OnInvite(true);
        break;
    case ID_PUBLISH_BULLETIN:
        OnPublishBulletin();
        break;
    case ID_CLEAR_BULLETIN:
        OnClearBulletin();
        break;
    // The mode ids share one handler, which receives the id to tell them apart.
    case ID_MODE_VIDEO:
    case ID_MODE_NORMAL:
    case ID_MODE_FOUR:
    case ID_MODE_ONE_AND_FIVE:
    case ID_MODE_NINE:
    case ID_MODE_THIRTY_SIX:
        OnWindowMode(id);
        break;
    case ID_RECV_AV:
        OnRequestReceiveAv();
        break;
    case ID_SEND_AV:
        OnRequestSendAv();
        break;
    case ID_RECV_AUDIO:
        OnRequestReceiveAudio();
        break;
    case ID_RECV_VIDEO:
        OnRequestReceiveVideo();
        break;
    case ID_SEND_AUDIO:
        OnRequestSendAudio();
        break;
    case ID_SEND_VIDEO:
        OnRequestSendVideo();
        break;
    case ID_SEND_SCREEN:
        OnRequestSendScreen();
        break;
    case ID_RECV_SCREEN:
        OnRequestReceiveScreen();
        break;
    case ID_SHARE_WHITEBOARD:
        OnRequestShareWhiteboard();
        break;
    case ID_APPLY_SPEAK:
        OnApplySpeak();
        break;
    case ID_APPLY_SPEAK_TO:
        OnApplySpeakTo();
        break;
    case ID_GRANT_SPEAK:
        OnGrantSpeak();
        break;
    case ID_REVOKE_SPEAK:
        OnRevokeSpeak();
        break;
    case ID_KICK:
        OnKickMember();
        break;
    case ID_BROADCAST_WHITEBOARD:
        OnBroadcastWhiteboard();
        break;
    case ID_BROADCAST_SCREEN:
        OnBroadcastScreen();
        break;
    case ID_BROADCAST_AV:
        OnBroadcastAv();
        break;
    case ID_BROADCAST_VIDEO:
        OnBroadcastVideo();
        break;
    case ID_BROADCAST_AUDIO:
        OnBroadcastAudio();
        break;
    case ID_TOGGLE_WHITEBOARD_RIGHT:
        OnToggleWhiteboardRight();
        break;
    case ID_REVOKE_WHITEBOARD_RIGHT:
        OnRevokeWhiteboardRight();
        break;
    case ID_REVOKE_SCREEN_RIGHT:
        OnRevokeScreenRight();
        break;
    case ID_TOGGLE_AV_RIGHT:
        OnToggleAvRight();
        break;
    case ID_RECORD_LOCAL:
        OnRecordLocal();
        break;
    case ID_INVITE_BUTTON:
        OnInvite(false);
        break;
    case ID_VIEW_PROFILE:
        OnViewMemberProfile();
        break;
    case ID_TILE_STOP_AV:
    case ID_TILE_STOP_VIDEO:
    case ID_TILE_ZOOM:
    case ID_TILE_FULL_SCREEN:
    case ID_TILE_FULL_VIEW:
        OnTileCommand(id);
        break;
    // Ids without a case are logged and change nothing.
    default:
        qCInfo(lcMeeting) << "room command" << id << "has no feature in this build";
        break;
    }
}

// Asks about running recordings, then about leaving. closing stays 1 while the boxes are open, so
// a second close request returns at once. A link failure in that time merely sets netFailed, which
// is read after the box returns: if the link drops under the leave question and the user cancels,
// he is told and the window still goes.
void CVideoMeetDlg::OnClose()
{
    if (closing == 1)
        return;
    closing = 1;
    // -1 means the user wants to stay, 0 that nothing had to be asked, and any other value that he
    // agreed to go on.
    const int recordings = CheckRecordingsBeforeLeave();
    if (recordings == -1) {
        if (netFailed == 0) {
            // Staying has to release the flag, or the window could not be closed later.
            closing = 0;
            return;
        }
        // Staying is no choice once the conference link is lost: the user learns why the window goes.
        AppMessageBox(QString::fromUtf8("网络故障，点确定后退出%1。").arg(GbkToQString(MeetingRoomWord)), this, MB_OK);
        Leave();
        return;
    }
    // An answered recording question stands for the leave question.
    const int answer =
        recordings != 0 ? IDOK : ResMessageBox(32859, 32829, this, MB_OKCANCEL | MB_ICONINFORMATION);
    if (answer != IDOK) {
        if (netFailed == 0) {
            closing = 0;
            return;
        }
        AppMessageBox(QStringLiteral("网络故障，点确定后退出会议室。"), this, MB_OK);
    }
    Leave();
}

// The text is saved first, while the meeting's state is still complete.
void CVideoMeetDlg::Leave()
{
    SaveTextRecord();
    CloseMeetingWindow();
}

void CVideoMeetDlg::CloseMeetingWindow()
{
    if (m_tornDown)
        return;
    TearDown();
    hide();
    // The call may come from an event handler of this very window, so the object is destroyed
    // after control has returned to the event loop.
    deleteLater();
}

// Releases everything in an order where each step still finds what it needs. The flag is set
// first, so a close triggered by one of the steps, and the later destructor, return at once.
void CVideoMeetDlg::TearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    closing = 1;
    // From here on a late close event of the link or a pending hello retry reopens nothing.
    stopping = 1;
    // Stopped before the links close, so no tick resends a hello or reopens a link during the
    // teardown.
    KillTimer(GetSafeHwnd(), TIMER_SPEAK_APPLY);
    KillTimer(GetSafeHwnd(), TIMER_UDP_LOGIN);
    KillTimer(GetSafeHwnd(), TIMER_LINK_REOPEN);
    KillTimer(GetSafeHwnd(), TIMER_ECHO);
    m_peerConns->CloseAll();
    m_peerConns->RemoveAll();
    m_host.CloseMcuConnection();
    m_host.CloseMcuLink(roomId);
    // Recordings and views end before the member records and the streams behind them go.
    StopLocalRecording();
    StopAllMemberRecordings();
    CloseAllViews();
    StopOwnBroadcastStreams();
    m_host.ForgetMeetingWindow(roomId, this);
    // The enlarged windows give their videos back through this window, so they go before it does.
    delete m_zoom.data();
    // Deleting a null pointer does nothing, so a window that was not open needs no check.
    delete m_fullScreen.data();
    if (m_tiles)
        m_tiles->RemoveAllStreams();
    FreeMemberList(hostList);
    FreeMemberList(attendeeList);
    // Repeats the two removals of CloseLocalVideo without its text line and repaint, which make no
    // sense in a closing window.
    if (localAvOpen == 1) {
        m_host.RemoveAvRelayStream(roomId, m_host.OwnUid(), 1);
        m_host.RemoveAvRelaySource(roomId, m_host.OwnUid(), 1);
        localAvOpen = 0;
    }
    SendMeetingQuit(roomId);
    CloseMcuServer();
}

// Ignoring the event keeps the window open while OnClose asks; an accepted event would hide it
// before the user has answered.
void CVideoMeetDlg::closeEvent(QCloseEvent* event)
{
    // Closing is decided by OnClose, which destroys the window itself.
    event->ignore();
    if (!m_tornDown)
        OnClose();
}

void CVideoMeetDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog answers Escape with reject, which would hide the window without OnClose and leave
    // the meeting running.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Entry for messages posted by the server connection and the child windows; their parameters
// depend on the message. Pointers in lParam are read during the call and not kept.
LRESULT CVideoMeetDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SERVER_MESSAGE:
        if (wParam == SRVMSG_MCU_CLOSED)
            ShowNetFailureAndLeave();
        return 0;
    case WM_MCU_LOGIN_RESULT:
        OnMcuLoginResult(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_NOTIFY:
        // A null record is refused before it is read. The same address is read as NMHDR and as
        // TabNotifyRecord, so the record must begin with the header.
        if (wParam != TAB_STRIP_ID || lParam == 0)
            return 0;
        return OnTabNotify(reinterpret_cast<const NMHDR*>(lParam)->code,
                           *reinterpret_cast<const TabNotifyRecord*>(lParam));
    case WM_CHAT_LINK:
        OnChatLink(reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_AVWND_NOTIFY:
        return OnScreenPageNotice(wParam, lParam);
    case WM_CHAT_WHITEBOARD:
        return OnWhiteboardNotice(wParam, lParam);
    default:
        qCDebug(lcMeeting) << "window message" << msg << "ignored";
        return 0;
    }
}

// netFailed is set before the check, so a leave question already open in OnClose learns of the
// failure. Setting closing here, not in the queued part, keeps a second report from queuing a
// second box.
void CVideoMeetDlg::ShowNetFailureAndLeave()
{
    netFailed = 1;
    if (closing == 1)
        return;
    closing = 1;
    // Never inside the handler that reported the failure: the box and the leave come after it returned.
    QMetaObject::invokeMethod(this, [this] {
        AppMessageBox(QString::fromUtf8("网络故障，点确定后退出%1。").arg(GbkToQString(MeetingRoomWord)), this, MB_OK);
        Leave();
    }, Qt::QueuedConnection);
}

// The timers repeat by themselves, so the one-shot cases kill theirs.
void CVideoMeetDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_SPEAK_APPLY:
        // The member may apply again although the first application is unanswered.
        speakApplyRecent = 0;
        KillTimer(GetSafeHwnd(), TIMER_SPEAK_APPLY);
        break;
    case TIMER_UDP_LOGIN:
        ++udpLoginTries;
        // With the counter at 0 and a limit of N, ticks 1 to N-1 send another hello and tick N
        // gives up.
        if (udpLoginTries < UDP_LOGIN_TRIES) {
            SendUdpHello();
            break;
        }
        AppendNotice(Utf8ToGbk("UDP登录MCU服务器失败，稍后系统将自动尝试登录。\r\n"));
        // Killed before the link is reopened, so the old timer does not tick into the new login.
        KillTimer(GetSafeHwnd(), TIMER_UDP_LOGIN);
        if (!stopping)
            ReopenLink(static_cast<int>(mcuVport));
        break;
    case TIMER_LINK_REOPEN:
        KillTimer(GetSafeHwnd(), TIMER_LINK_REOPEN);
        // Asked at the moment of firing, because the state may have changed since the timer was
        // set.
        if (MayReopenLink())
            ReopenLink(MCU_SHORT_ID);
        break;
    case TIMER_ECHO:
        // A tick without a connected server is skipped, and the timer goes on for the next one.
        if (McuServerStarted() && McuServerConnected())
            SendMeetingEcho();
        break;
    default:
        break;
    }
}
