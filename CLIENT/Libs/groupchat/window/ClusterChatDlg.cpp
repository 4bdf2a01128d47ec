/*
 * Runs one group's chat window. Initialize builds the views, buttons and panels, starts the timers
 * and lays everything out; RecalcLayout then places the children by hand after each resize.
 * Buttons and menus meet in OnCommand, while timers and posted messages arrive through OnTimer and
 * OnWindowMessage, and the handlers pass the work on to the group service or notify the host. The
 * window only borrows the group and the service: OnDestroy clears both pointers while Qt may still
 * deliver events, so code that can run late has to test them first.
 */
#include "ClusterChatDlg.h"

#include "AppFolder.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "ClusterEvents.h"
#include "ClusterInputBar.h"
#include "ClusterMemberPanel.h"
#include "ClusterRoutines.h"
#include "ClusterRuntimeState.h"
#include "ClusterSidePanels.h"
#include "GbkText.h"
#include "GroupCode.h"
#include "ClusterPanelHelpers.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "IClusterService.h"
#include "MyButton.h"
#include "PictureTransferClient.h"
#include "Prompter.h"
#include "SplitterStatic.h"
#include "TimerSource.h"
#include "buttons/BitmapRgnButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTextCursor>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterChat, "vorlan.groups.chat")

namespace {

enum TimerId : UINT_PTR { kTimerOpened = 1, kTimerSendTimeout = 2, kTimerFront = 3, kTimerRefresh = 4, kTimerFlood = 5 };
// Five minutes. Past this age RefreshMembers asks the server again even when no refresh was
// forced.
constexpr DWORD kRefreshAgeMs = 300000;

// A COLORREF holds red in its lowest byte, the reverse of Qt's packed colours, so it is taken
// apart: 0x00FF0000 is blue here.
QColor FromColorRef(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The member pointer selects which runtime colour is read. Zero counts as "not set", so pure black
// cannot be configured; it yields the fallback, as does a missing manager or runtime.
QColor RuntimeColour(const IClusterService* manager, COLORREF ClusterRuntimeState::*field, QColor fallback)
{
    const ClusterRuntimeState* runtime = manager ? manager->Runtime() : nullptr;
    if (!runtime || runtime->*field == 0)
        return fallback;
    return FromColorRef(runtime->*field);
}

// Starts from the view's standard format but sets each font trait itself, so the system line and
// the two header formats differ in colour alone.
QTextCharFormat TextFormat(QColor colour)
{
    QTextCharFormat format = CChatRichEd::StandardFormat();
    QFont font = format.font();
    font.setFamily(QStringLiteral("宋体"));
    font.setPointSizeF(9.0);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

// The presence part of a member row's codes: 2 online, 4 away or busy, 3 offline; 5 more for a woman.
int PresenceCode(const UserRecord& member, bool self)
{
    // The offset is added to the presence value: a busy woman gives 4 + 5 = 9, an offline man 3.
    const int female = member.gender != 0 ? 5 : 0;
    if (self)
        return 2 + female;
    // The status array may be filled to its end without a terminator, so the length is bounded by
    // its size. An empty or unknown status falls through to offline.
    const std::string_view status(member.status, strnlen(member.status, sizeof member.status));
    if (status == "online")
        return 2 + female;
    for (const char* away : {"away", "busy", "phone", "idle", "sleep", "rest"}) {
        if (status == away)
            return 4 + female;
    }
    return 3 + female;
}

} // namespace

// Creates no child widgets; they stay null until Initialize, which has to be called before the
// window is used.
ClusterChatDlg::ClusterChatDlg(IClusterService& manager, ClusterRecord& group)
    : CSkinDialog(nullptr, kCaption | kSysMenu | kMinimizeBox | kMaximizeBox | kThickFrame), m_manager(&manager),
      m_group(&group), m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this)),
      m_systemFormat(TextFormat(QColor(121, 130, 193))), m_ownHeaderFormat(TextFormat(QColor(0, 128, 64))),
      m_senderHeaderFormat(TextFormat(QColor(0, 0, 255)))
{
    // Closing also frees the window, so a pointer to it must not be kept past the close. OnDestroy
    // clears the group's own pointer for this window.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ClusterChatDlg"));
    m_titleFont.setFamily(QStringLiteral("宋体"));
    m_titleFont.setPixelSize(12);
    m_titleFont.setBold(true);
    resize(560, 520);
}

ClusterChatDlg::~ClusterChatDlg()
{
    // Covers a window deleted without being closed; after a normal close this call does nothing.
    OnDestroy();
}

CChatRichEd* ClusterChatDlg::HistoryView() const
{
    return m_historyFrame ? m_historyFrame->GetRichEdit() : nullptr;
}

// Returns null for an id that was never added, which the layout code accepts.
QPushButton* ClusterChatDlg::Button(int id) const
{
    for (const auto& [buttonId, button] : m_buttons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
}

// The order matters: the views must exist before the input limit is set, and the header height,
// buttons, panels and splitter must be ready before the first RecalcLayout.
void ClusterChatDlg::Initialize()
{
    SetSkinFolder(QString::fromStdString(GetAppPath("Skins//caption//")));
    LoadCaptionBitmaps();
    UseGroupCaptionButtons();
    const QIcon icon = LoadClusterIcon();
    setWindowIcon(icon);
    SetCaptionIcon(icon.pixmap(16, 16));
    m_headerBitmap = QPixmap(QStringLiteral(":/groupchat/ClusterHeader.bmp"));
    if (!m_headerBitmap.isNull())
        m_headerHeight = m_headerBitmap.height();
    CreateViews();
    // Replaces the kAppendLimit that CreateViews put on the same box.
    m_input->SetTextLimit(kInputLimit);
    CreateButtons();
    CreatePanels();
    // Mode 0 does not force a query: it fills the list at once when the group's states are recent,
    // and otherwise asks for them.
    RefreshMembers(0);
    // The first forced refresh comes after one second; OnTimer then slows this same timer to once
    // a minute.
    SetTimer(hwnd(), kTimerRefresh, 1000);
    m_splitter = new CSplitterStatic(this);
    m_splitter->Create(QRect(8, 300, 300, 3), this, kSplitterId);
    connect(m_splitter, &CSplitterStatic::Moved, this, [this](int delta) { OnSplitterMoved(delta); });
    RecalcLayout();
    // The user cannot drag the window smaller than it opened.
    setMinimumSize(size());
    LoadBackground();
    // Stored history and unread messages are loaded from this timer, after Initialize has returned
    // to the event loop.
    SetTimer(hwnd(), kTimerOpened, 100);
    SetTimer(hwnd(), kTimerSendTimeout, 4111);
    m_input->setFocus();
    UpdateTitle();
}

// The rectangles given here are placeholders; RecalcLayout sets the real ones.
void ClusterChatDlg::CreateViews()
{
    m_historyFrame = new ChatViewFrame(this);
    m_historyFrame->SetTransparentEdit(0);
    m_historyFrame->SetBorder(0);
    m_historyFrame->Create(this, QRect(0, 200, 30, 200));
    m_historyFrame->show();
    CChatRichEd* history = m_historyFrame->GetRichEdit();
    history->SetOwnerUid(m_manager->OwnUid());
    // The largest signed 32-bit value, in effect no limit, so a long conversation is not cut off.
    history->SetTextLimit(0x7FFFFFFF);
    history->setReadOnly(true);
    history->SetDisplayOnly(1);
    history->setObjectName(QStringLiteral("historyView"));

    m_input = new CChatRichEd(this);
    m_input->setObjectName(QStringLiteral("inputBox"));
    m_input->setGeometry(0, 200, 30, 200);
    m_input->SetOwnerUid(m_manager->OwnUid());
    m_input->AllowPicturePaste(1);
    if (m_manager->PictureClient())
        m_input->SetPictureFolder(Utf8ToGbk(m_manager->PictureClient()->ScreenFolder()));
    m_input->SetMaxPictures(1);
    m_input->SetTextLimit(kAppendLimit);
    // The filter sees Enter before the box does and decides whether it sends or breaks the line.
    m_input->installEventFilter(this);
    m_input->show();
}

void ClusterChatDlg::CreateButtons()
{
    const struct {
        int id;
        const char* text;
    } buttons[] = {{kSendId, "发送(&S)"},
                   {kCloseId, "关闭(&C)"},
                   {kDeleteRecordsId, "删除所有记录"},
                   {kHistoryButtonId, "交谈记录(&R)"},
                   {kSendKeyButtonId, "↓"}};
    for (const auto& spec : buttons) {
        auto* button = new CThemedButton(QString::fromUtf8(spec.text), this);
        // An auto-default button in a dialog may be pressed by Enter, which here belongs to the
        // input box.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        // The lambda outlives the local table, so it keeps a copy of the id rather than a
        // reference to the entry.
        const int id = spec.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        m_buttons.emplace_back(id, button);
    }
    auto* side = new CBitmapRgnButton(QStringLiteral("›"), this);
    side->SetTooltipText(QStringLiteral("缩放窗口"));
    connect(side, &QPushButton::clicked, this, [this] { OnCommand(kSidePanelButtonId); });
    m_buttons.emplace_back(kSidePanelButtonId, side);
}

void ClusterChatDlg::CreatePanels()
{
    m_toolBar = new CClusterToolBar(*this);
    m_inputBar = new CClusterInputBar(*this);
    m_bulletin = new CClusterBulletinPanel(*this);
    m_bulletin->SetBulletin(m_group->bulletin);
    for (QWidget* panel : std::initializer_list<QWidget*>{m_toolBar, m_inputBar, m_bulletin})
        panel->show();
    // Allows RecalcLayout to run from here on. The member panel and splitter are still null at
    // this point, and the layout skips whatever is null.
    m_initialised = true;
    m_memberPanel = new CClusterMemberPanel(*this);
    m_memberPanel->show();
}

// A chat background chosen in the one-to-one chat's chooser, 1 to 8, applies to this view too.
void ClusterChatDlg::LoadBackground()
{
    const QSettings settings(QString::fromStdString(GetAppPath("ChatBackBmp/ChatBackBmp.ini")), QSettings::IniFormat);
    bool isNumber = false;
    // A missing or non-numeric entry fails the conversion and leaves the view's background as it
    // is. An index of 3 loads ChatBackBmp/3.bmp.
    const int index = settings.value(QStringLiteral("Pic_Select/SelectIndex")).toString().toInt(&isNumber);
    if (!isNumber || index < 1 || index > 8)
        return;
    m_historyFrame->SetBackgroundPicture(Utf8ToGbk(GetAppPath("ChatBackBmp/" + std::to_string(index) + ".bmp")));
}

// Only arms a timer. The window is shown, raised and focused about 10 ms later in OnTimer, not
// before this returns.
void ClusterChatDlg::BringToFront()
{
    SetTimer(hwnd(), kTimerFront, 10);
}

void ClusterChatDlg::UpdateTitle()
{
    if (!m_group)
        return;
    char code[32] = {};
    FormatGroupCode(m_group->majorid, static_cast<int>(m_group->minorid), code, sizeof code);
    setWindowTitle(QStringLiteral(" %1(%2) － 服装群").arg(GbkToQString(m_group->title), QString::fromLatin1(code)));
    if (m_bulletin)
        m_bulletin->SetBulletin(m_group->bulletin);
    // The header band shows the title too. The rectangle is the one computed by the last
    // paintEvent.
    update(m_headerRect);
}

// Rebuilds every row from the group's members and updates the counts once at the end.
void ClusterChatDlg::FillMemberList()
{
    if (!m_memberPanel || !m_group)
        return;
    m_memberPanel->Clear();
    for (const auto& member : m_group->members)
        AddMemberRow(*member);
    m_memberPanel->UpdateCounts();
}

// Adds one row without clearing the list, for a member who is not shown yet.
void ClusterChatDlg::AddMemberAndRefresh(UserRecord* member)
{
    if (!member)
        return;
    AddMemberRow(*member);
    if (m_memberPanel)
        m_memberPanel->UpdateCounts();
}

void ClusterChatDlg::AddMemberRow(UserRecord& member)
{
    if (!m_memberPanel || !m_manager)
        return;
    const bool self = member.uid == m_manager->OwnUid();
    // The user's own record is the authority for gender and remark, so both are written into the
    // group's copy before the codes are worked out from it.
    if (self && m_manager->OwnRecord()) {
        member.gender = m_manager->OwnRecord()->gender;
        member.remark = m_manager->OwnRecord()->remark;
    }
    // The picture keeps the presence code, while the role code is overridden for the owner and the
    // vice managers. An online woman who owns the group gets picture 7 and role 6. The owner is
    // tested first, so ownership wins over a vice manager entry.
    const int picture = PresenceCode(member, self);
    int role = picture;
    if (m_group && member.uid == m_group->ownerUid)
        role = 6;
    else if (IsViceManager(m_group, member.uid))
        role = 5;
    m_memberPanel->AddMember(GbkToQString(GetUserDisplayName(&member)), role, picture, member.uid);
}

void ClusterChatDlg::SetInputFormat(const QTextCharFormat& format, const ChatFontStyle* font)
{
    if (m_input)
        m_input->SetDefaultFormat(format);
    // Without a font the one chosen earlier for outgoing messages stays in force.
    if (font)
        ChatFontSet(m_outgoingFont.slot(), *font);
}

// Puts each child back at its computed place, which also undoes earlier splitter drags.
void ClusterChatDlg::RecalcLayout()
{
    if (!m_initialised)
        return;
    const QRect client = contentsRect();
    // R and B lie one past the last pixel, because QRect's right() and bottom() name the last
    // pixel inside.
    const int L = client.left(), T = client.top(), R = client.right() + 1, B = client.bottom() + 1;
    // W is the right edge of the left column. With a client area 560 wide from 0 and a margin of
    // 162, W is 398: the history view spans 8 to 398, and the side panels start at 410.
    const int W = R - m_rightMargin;
    // Y is the splitter's top. Below it come the input bar at Y + 1, the input box from Y + 25 to
    // Y + 95 and the buttons from Y + 100 to Y + 124, which leaves 6 pixels at the foot.
    const int Y = B - 130;
    const auto place = [](QWidget* widget, int x, int y, int w, int h) {
        // A very small window can make a computed size negative; it is held at zero.
        if (widget)
            widget->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
    };
    place(m_toolBar, 2, T, R - 4, 58);
    place(m_bulletin, R - 150, T + 63, 144, 120);
    const int viewTop = T + 63 + m_headerHeight;
    place(m_historyFrame, 8, viewTop, W - 8, Y - viewTop);
    place(Button(kSidePanelButtonId), W + 1, Y - 73, 8, 58);
    place(m_splitter, 8, Y, W - 8, 3);
    // The splitter starts here again: its range counts from this place, whatever drags came before.
    if (m_splitter)
        m_splitter->SetRange(kSplitterUp, kSplitterDown);
    place(m_inputBar, 7, Y + 1, W - 6, 23);
    place(m_input, 8, Y + 25, W - 8, 70);
    place(Button(kHistoryButtonId), L + 6, Y + 100, 80, 24);
    place(Button(kDeleteRecordsId), L + 91, Y + 100, 80, 24);
    place(Button(kSendId), W - 93, Y + 100, 80, 24);
    place(Button(kCloseId), W - 178, Y + 100, 80, 24);
    place(Button(kSendKeyButtonId), W - 11, Y + 100, 12, 24);
    // Starts 10 pixels below the bulletin, which ends at T + 183, and ends level with the bottom
    // buttons.
    place(m_memberPanel, R - 150, T + 193, 144, Y + 124 - (T + 193));
    if (m_memberPanel)
        m_memberPanel->setVisible(!m_sidePanelsHidden);
    if (m_bulletin)
        m_bulletin->setVisible(!m_sidePanelsHidden);
    DockHistoryWindow();
    update(QRect(0, 60, width(), height() - 60));
}

void ClusterChatDlg::DockHistoryWindow()
{
    if (!m_historyWindow)
        return;
    const QRect frame = frameGeometry();
    const int height = m_historyWindow->height();
    int top = frame.bottom() + 1;
    // Below the window while the screen has room there, else above it, else at the screen's foot.
    if (const QScreen* on = screen()) {
        const QRect area = on->availableGeometry();
        // With a screen 1040 high and a history window of 300, a frame ending at 619 docks it at
        // 620. A frame from 400 to 919 leaves no room below, so it goes above, at 100.
        if (top + height > area.bottom() + 1)
            top = frame.top() - height >= area.top() ? frame.top() - height : area.bottom() + 1 - height;
    }
    m_historyWindow->setGeometry(frame.left(), top, frame.width(), height);
}

void ClusterChatDlg::ToggleSidePanels()
{
    m_sidePanelsHidden = !m_sidePanelsHidden;
    // The margin is 150 for the side panels plus 12 for the strip with the toggle button; hiding
    // the panels leaves just the strip.
    m_rightMargin = m_sidePanelsHidden ? 12 : 162;
    RecalcLayout();
}

// A positive delta is a drag downwards: at 10 the history view grows by 10, the input box shrinks
// by 10 and the bar between them moves down by 10, so the total height stays the same.
void ClusterChatDlg::OnSplitterMoved(int delta)
{
    if (!m_historyFrame || !m_input || !m_inputBar)
        return;
    CSplitterStatic::ChangeHeight(m_historyFrame, delta, 3);
    CSplitterStatic::ChangeHeight(m_input, -delta, 4);
    m_inputBar->move(m_inputBar->x(), m_inputBar->y() + delta);
    update();
}

// Mode 2 forces a query for online states and vice managers. Other modes query only when the
// states are missing or old, and otherwise fill the list the first time.
void ClusterChatDlg::RefreshMembers(int mode)
{
    if (!m_group)
        return;
    const DWORD now = GetTickCount();
    const auto refresh = [this] {
        // Everyone is marked as logged out before the query, so only news that arrives afterwards
        // can show a member as online.
        SetAllMembersLoggedOut(m_group);
        m_manager->SendOnlineQuery(m_group->majorid, m_group->minorid);
    };
    if (mode == 2) {
        refresh();
        m_group->onlineRefreshTick = now;
        // Between this and the reply the group's vice manager list is empty.
        m_group->viceManagers.clear();
        m_manager->SendViceManagerList(m_group->majorid, m_group->minorid);
        return;
    }
    // A zero tick means the states were never stamped. An age of exactly 300000 ms still counts as
    // recent; 300001 does not.
    if (m_group->onlineRefreshTick == 0 || now - m_group->onlineRefreshTick > kRefreshAgeMs) {
        refresh();
        return;
    }
    // Filled here once per window; later calls leave the rows alone.
    if (!m_memberListFilled) {
        m_memberListFilled = true;
        FillMemberList();
    }
}

void ClusterChatDlg::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTimerOpened:
        // These timers repeat until killed, so a one-shot case stops its own timer first.
        KillTimer(hwnd(), kTimerOpened);
        // The group record keeps its history, so messages already in memory are not loaded from
        // storage again.
        if (m_group && m_group->history.empty())
            LoadStoredHistory();
        ShowUnreadMessages();
        return;
    case kTimerSendTimeout:
        CheckSendTimeouts();
        return;
    case kTimerFront:
        KillTimer(hwnd(), kTimerFront);
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
        if (m_input)
            m_input->setFocus();
        return;
    case kTimerRefresh:
        // The opening one-second interval is replaced by a minute on the first tick only; setting
        // it on each tick would just restart the timer.
        if (!m_refreshSwitched) {
            m_refreshSwitched = true;
            SetTimer(hwnd(), kTimerRefresh, 60000);
        }
        RefreshMembers(2);
        return;
    case kTimerFlood:
        KillTimer(hwnd(), kTimerFlood);
        m_floodLocked = false;
        return;
    default:
        return;
    }
}

LRESULT ClusterChatDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CHAT_LINK: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // The link text starts with "USERID" and carries a ten-character number from offset 14,
        // hence the minimum length of 24. Shorter or different text is ignored.
        if (!text || std::strncmp(text, "USERID", 6) != 0 || std::strlen(text) < 24)
            return 0;
        m_linkUid = static_cast<std::uint32_t>(std::strtoul(std::string(text + 14, 10).c_str(), nullptr, 10));
        // The uid is kept in m_linkUid because the menu opens in a later message and its commands
        // read it from there.
        PostMessage(hwnd(), WM_SHOW_LINK_MENU, 0, 0);
        return 0;
    }
    case WM_SHOW_LINK_MENU:
        ShowLinkMenu();
        return 0;
    case WM_INSERT_PICTURE:
        // The message carries a bare pointer, so the sender must keep the text alive until this
        // handler has run.
        if (wParam)
            InsertCapturedPicture(reinterpret_cast<const char*>(wParam));
        return 0;
    default:
        return 0;
    }
}

// Common target of the buttons and both menus; an unknown id does nothing. The two link commands
// act on the uid of the last link clicked.
void ClusterChatDlg::OnCommand(int id)
{
    switch (id) {
    case kSendId:
        OnOK();
        return;
    case kCloseId:
        close();
        return;
    case kHistoryButtonId:
        ToggleHistoryWindow();
        return;
    case kDeleteRecordsId:
        DeleteAllRecords();
        return;
    case kSendKeyButtonId:
        ShowSendKeyMenu();
        return;
    case kSidePanelButtonId:
        ToggleSidePanels();
        return;
    case kCmdEnterSends:
        SetSendKeyMode(0);
        return;
    case kCmdCtrlEnterSends:
        SetSendKeyMode(1);
        return;
    case kCmdLinkChat:
        ChatWithMember(m_linkUid);
        return;
    case kCmdLinkView:
        ViewMember(m_linkUid);
        return;
    default:
        return;
    }
}


void ClusterChatDlg::ShowSendKeyMenu()
{
    QPushButton* button = Button(kSendKeyButtonId);
    if (!m_manager)
        return;
    if (m_input)
        m_input->setFocus();
    // Mode 0 means Enter sends; any other value is treated as Ctrl+Enter.
    const int checked = m_manager->SendKeyMode() == 0 ? kCmdEnterSends : kCmdCtrlEnterSends;
    PopUpCommandMenu(*this,
                     {{kCmdEnterSends, QStringLiteral("按Enter键发送消息")},
                      {kCmdCtrlEnterSends, QStringLiteral("按Ctrl+Enter键发送消息")}},
                     checked, button ? button->mapToGlobal(button->rect().bottomLeft()) : QCursor::pos(),
                     [this](int id) { OnCommand(id); });
}

void ClusterChatDlg::SetSendKeyMode(int mode)
{
    if (!m_manager)
        return;
    m_manager->SetSendKeyMode(static_cast<std::uint32_t>(mode));
    // The mode itself travels in the pointer argument, so the receiver must convert it back and
    // not dereference it.
    m_manager->NotifyHost(CLUSTER_EVT_SEND_KEY, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(mode)));
    if (m_input)
        m_input->setFocus();
}

void ClusterChatDlg::ShowLinkMenu()
{
    PopUpCommandMenu(*this,
                     {{kCmdLinkChat, QStringLiteral("向对方发送消息")}, {kCmdLinkView, QStringLiteral("查看用户详细信息")}},
                     0, QCursor::pos(), [this](int id) { OnCommand(id); });
}

bool ClusterChatDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Also steps aside once OnDestroy has cleared the manager.
    if (watched != m_input || event->type() != QEvent::KeyPress || !m_manager)
        return CSkinDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return CSkinDialog::eventFilter(watched, event);
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    // In mode 0 plain Enter sends and Ctrl+Enter breaks the line; in the other mode the two swap.
    const bool sends = m_manager->SendKeyMode() == 0 ? !ctrl : ctrl;
    if (!sends) {
        // The other combination is a line break; Ctrl+Enter would otherwise reach no one.
        if (ctrl)
            m_input->textCursor().insertText(QStringLiteral("\n"));
        // True only for Ctrl+Enter, whose break was inserted just above. Plain Enter returns
        // false, so the box handles it and adds its own break.
        return ctrl;
    }
    OnOK();
    // Swallows the key; otherwise the box would also insert a line break.
    return true;
}

// Swallows Enter, Escape and F1 when no child has used them, so the base class cannot act on them,
// for instance by closing the window on Escape.
void ClusterChatDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1:
        event->accept();
        return;
    default:
        CSkinDialog::keyPressEvent(event);
    }
}

void ClusterChatDlg::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), RuntimeColour(m_manager, &ClusterRuntimeState::backgroundColour, QColor(222, 231, 255)));
    const QRect client = contentsRect();
    painter.setPen(RuntimeColour(m_manager, &ClusterRuntimeState::bandColour, QColor(181, 199, 239)));
    painter.drawLine(0, client.top() + 58, client.right(), client.top() + 58);
    if (m_historyFrame) {
        const QRect view = m_historyFrame->geometry();
        // Kept in a member so that UpdateTitle can repaint just this band. It is a pixel wider
        // than the view on both sides, in line with the frame drawn around it.
        m_headerRect = QRect(view.left() - 1, view.top() - m_headerHeight, view.width() + 2, m_headerHeight);
        PaintHeaderBand(painter, m_headerRect);
        painter.drawPixmap(m_headerRect.left() + 4, m_headerRect.top() + 3, windowIcon().pixmap(16, 16));
        painter.setFont(m_titleFont);
        painter.setPen(QColor(49, 73, 148));
        painter.drawText(m_headerRect.adjusted(23, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         m_group ? GbkToQString(m_group->title) : QString());
        painter.setPen(RuntimeColour(m_manager, &ClusterRuntimeState::frameColour, QColor(57, 142, 206)));
        // drawRect covers one pixel more than the rectangle's width and height, so moving only the
        // left and top edges puts the outline just outside the view on all four sides.
        painter.drawRect(view.adjusted(-1, -1, 0, 0));
    }
    if (m_input)
        painter.drawRect(m_input->geometry().adjusted(-1, -1, 0, 0));
    // Only one painter may be active on a widget, so this one ends before the base class paints.
    painter.end();
    CSkinDialog::paintEvent(event);
}

// Draws the band in three parts so that the bitmap's ends keep their width. For a bitmap 100 wide
// and a band of 392, the ends take 15 each and the middle 70 are stretched to 362.
void ClusterChatDlg::PaintHeaderBand(QPainter& painter, const QRect& band) const
{
    constexpr int kEnd = 15;
    const int w = m_headerBitmap.width();
    // A bitmap that failed to load has width 0 and lands here as well; one of 30 or less has no
    // middle to stretch.
    if (w <= 2 * kEnd) {
        painter.fillRect(band, QColor(0xC6, 0xD7, 0xF7));
        return;
    }
    const int h = m_headerBitmap.height();
    painter.drawPixmap(QRect(band.left(), band.top(), kEnd, band.height()), m_headerBitmap, QRect(0, 0, kEnd, h));
    painter.drawPixmap(QRect(band.left() + kEnd, band.top(), std::max(band.width() - 2 * kEnd, 0), band.height()),
                       m_headerBitmap, QRect(kEnd, 0, w - 2 * kEnd, h));
    painter.drawPixmap(QRect(band.right() + 1 - kEnd, band.top(), kEnd, band.height()), m_headerBitmap,
                       QRect(w - kEnd, 0, kEnd, h));
}

void ClusterChatDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    if (!m_initialised)
        return;
    // The history window is docked outside the frame, so it is hidden while this window is
    // maximised or minimised and returns afterwards if the user had it open.
    if (m_historyWindow)
        m_historyWindow->setVisible(m_historyShown && !isMaximized() && !isMinimized());
    RecalcLayout();
}

void ClusterChatDlg::moveEvent(QMoveEvent* event)
{
    CSkinDialog::moveEvent(event);
    DockHistoryWindow();
}

void ClusterChatDlg::changeEvent(QEvent* event)
{
    CSkinDialog::changeEvent(event);
    // A change of window state need not come with a resize, so the visibility is worked out here
    // too.
    if (event->type() != QEvent::WindowStateChange || !m_historyWindow)
        return;
    m_historyWindow->setVisible(m_historyShown && !isMaximized() && !isMinimized());
}

void ClusterChatDlg::closeEvent(QCloseEvent* event)
{
    OnDestroy();
    CSkinDialog::closeEvent(event);
}

// Runs from closeEvent and again from the destructor; the flag lets the work happen once.
void ClusterChatDlg::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    KillTimer(hwnd(), kTimerSendTimeout);
    KillTimer(hwnd(), kTimerOpened);
    KillTimer(hwnd(), kTimerRefresh);
    KillTimer(hwnd(), kTimerFront);
    KillTimer(hwnd(), kTimerFlood);
    delete m_historyWindow;
    // The window may live on briefly after closing; from now on it touches neither the group nor the manager.
    ClusterRecord* group = std::exchange(m_group, nullptr);
    IClusterService* manager = std::exchange(m_manager, nullptr);
    if (!group || !manager)
        return;
    // Cleared only if it still points here, so another window registered for the group in the
    // meantime keeps its place.
    if (group->chatWindow == this)
        group->chatWindow = nullptr;
    // The waiting list is read and changed under the groups lock, which is held to the end of the
    // function.
    std::lock_guard lock(manager->GroupsLock());
    if (!group->pictureWaits)
        return;
    // Pictures still waiting for a slot are started later by the manager; the rest are of no use now.
    std::vector<const ClusterMessageRecord*> done;
    for (const auto& waiting : *group->pictureWaits) {
        const ClusterMessagePicture* first = waiting->pictures;
        // State 3 marks a picture waiting for a slot. A message with none in that state, or with
        // no pictures at all, is dropped.
        if (std::none_of(first, first + waiting->pictureCount, [](const ClusterMessagePicture& picture) { return picture.state == 3; }))
            done.push_back(waiting.get());
    }
    // Removed in a second pass, because removing entries during the loop above would disturb its
    // iteration.
    for (const ClusterMessageRecord* waiting : done)
        group->pictureWaits->Remove(waiting);
}

// Commands.

void ClusterChatDlg::NotifyWithGroup(UINT code)
{
    // The notice lives on the stack and is valid only during the NotifyHost call.
    if (!HasManagerAndGroup())
        return;
    ClusterNotice notice;
    notice.majorid = m_group->majorid;
    notice.minorid = m_group->minorid;
    notice.group = reinterpret_cast<std::uintptr_t>(m_group);
    m_manager->NotifyHost(code, &notice);
}

void ClusterChatDlg::SendFileToGroup()
{
    NotifyWithGroup(CLUSTER_EVT_SEND_FILE);
}

void ClusterChatDlg::RefreshGroupInfo()
{
    if (HasManagerAndGroup())
        m_manager->SendQueryGroup(m_group->majorid, m_group->minorid, 0, nullptr);
}

void ClusterChatDlg::ShowGroupHistory()
{
    NotifyWithGroup(CLUSTER_EVT_SHOW_HISTORY);
}

void ClusterChatDlg::InviteFriends()
{
    if (!HasManagerAndGroup())
        return;
    // Only the owner and vice managers may invite; others get a message and no dialog opens.
    if (m_group->ownerUid != m_manager->OwnUid() && !IsViceManager(m_group, m_manager->OwnUid())) {
        Prompter().MessageBox(this, QStringLiteral("您不是该群的管理员，不能邀请其他人加入！"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_manager->ShowInviteDlg(m_group->majorid, m_group->minorid, 0);
}

void ClusterChatDlg::ShowInfoSheet()
{
    if (HasManagerAndGroup())
        m_manager->ShowInfoSheet(m_group->majorid, m_group->minorid);
}

void ClusterChatDlg::ShowFindDlg()
{
    if (HasManagerAndGroup())
        m_manager->ShowFindDlg();
}

void ClusterChatDlg::ChatWithMember(std::uint32_t uid)
{
    // The uid is passed as the pointer's value, not as an address.
    if (HasManagerAndGroup())
        m_manager->NotifyHost(CLUSTER_EVT_CHAT_WITH_USER, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(uid)));
}

void ClusterChatDlg::AddMemberAsFriend(std::uint32_t uid)
{
    if (!HasManagerAndGroup())
        return;
    ClusterNotice notice;
    notice.subject = uid;
    // Here the group field carries this window's handle, unlike in NotifyWithGroup, where it holds
    // the group record's address.
    notice.group = static_cast<std::uintptr_t>(hwnd());
    m_manager->NotifyHost(CLUSTER_EVT_ADD_FRIEND, &notice);
}

void ClusterChatDlg::ViewMember(std::uint32_t uid)
{
    if (!HasManagerAndGroup())
        return;
    // The uid may come from an old link in the history; if that member is no longer in the group,
    // nothing happens.
    if (UserRecord* member = FindMemberByUid(m_group->members, uid))
        m_manager->NotifyHost(CLUSTER_EVT_VIEW_MEMBER, member);
}

void ClusterChatDlg::RemoveMember(std::uint32_t uid)
{
    if (HasManagerAndGroup())
        m_manager->RemoveMember(m_group->majorid, m_group->minorid, uid, this);
}

void ClusterChatDlg::RefreshMemberStates()
{
    // Mode 2 queries at once, however recent the states are.
    if (HasManagerAndGroup())
        RefreshMembers(2);
}
