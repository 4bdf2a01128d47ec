/*
 * Runs one discussion, in which every participant keeps his own member list and sends each line to
 * the others one by one. The host's window admits the users it invited, announces them to the
 * members, grants the right to speak and removes people; a guest's window takes these changes from
 * the host alone. Messages arrive through the controller, and Ignoring() turns them away once the
 * window is closing. The ways out meet in CloseWindow, which takes the window off the controller's
 * list before it closes and deletes itself.
 */
#include "DiscussDlg.h"

#include "ChatLink.h"
#include "ChatMarkup.h"
#include "ChatStyleFormat.h"
#include "ClientSettings.h"
#include "DiscussController.h"
#include "DiscussInviteDlg.h"
#include "DiscussLinks.h"
#include "DiscussMessages.h"
#include "GbkText.h"
#include "MenuRichEditCtrl.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "Prompter.h"
#include "SendKeyMenu.h"
#include "SessionState.h"
#include "UserLists.h"
#include "UserSettings.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <set>

Q_LOGGING_CATEGORY(lcDiscuss, "vorlan.discuss")

namespace {

// A COLORREF holds blue in the high byte and red in the low one, so 0xFF0000 is blue, and
// kBackground 0xFAF3F0 is red F0, green F3, blue FA.
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBackground = 0xFAF3F0;

// Resource ids for ResMessageBox: IDS_WARNING and IDS_ERROR go in as its second argument, the
// others as its first.
constexpr UINT IDS_NO_RIGHT = 32865;
constexpr UINT IDS_WARNING = 32829;
constexpr UINT IDS_TOO_LONG = 32833;
constexpr UINT IDS_EMPTY = 32827;
constexpr UINT IDS_ERROR = 32841;
constexpr UINT IDS_NOBODY = 32860;
constexpr UINT IDS_NOT_HOST = 32893;
constexpr UINT IDS_REALLY_LEAVE = 32892;
constexpr UINT IDS_HOST_LEFT = 32894;
constexpr UINT IDS_HOST_GONE = 32858;
constexpr UINT IDS_KICKED = 32866;
constexpr UINT IDS_HAS_RIGHT = 32864;
constexpr UINT IDS_TOO_SOON = 32867;

QColor ColourOf(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Names and lines are held as GBK, so literals are converted before they are joined with them;
// GbkToQString turns the whole back for display.
std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// The conversation's base format: 9-point "宋体" in black.
QTextCharFormat ViewFormat()
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QColor(Qt::black));
    return format;
}

// The input as a line of the discussion: GBK with "\r\n" line breaks.
std::string InputLine(const QTextEdit& input)
{
    // Each line break counts as two bytes against kMaxLine: "a", break, "b" becomes four bytes.
    QString text = input.toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QStringToGbk(text);
}

} // namespace

// The host is kept in m_host and never in his own m_members. On a guest's side m_members starts
// with the guest himself, and the others follow through OnList.
CDiscussDlg::CDiscussDlg(CDiscussController& discussions, const CUserLists& users, const DiscussLinks& links, int id,
                         bool host, const Member& hostMember, const std::string& name)
    : QDialog(nullptr), m_discussions(discussions), m_users(users), m_links(links), m_id(id), m_isHost(host),
      m_host(hostMember), m_name(name)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("discussDlg"));
    const std::string ownName = m_discussions.OwnName();
    setWindowTitle(QStringLiteral("多人讨论组: ") + GbkToQString(m_name) + QStringLiteral("--(")
                   + GbkToQString(ownName) + QStringLiteral(")"));
    BuildControls();
    m_hostList->addItem(GbkToQString(m_host.name));
    m_hostList->item(0)->setData(Qt::UserRole, m_host.uid);
    // The host speaks without asking, so he has no use for the button; a guest gets the right
    // through OnApply.
    if (m_isHost) {
        m_canSpeak = true;
        Button(IDC_APPLY)->hide();
    } else {
        AddMember({m_users.LoginUid(), m_users.m_ownUser.gender, ownName});
    }
}

CDiscussDlg::~CDiscussDlg()
{
    KillTimer(GetSafeHwnd(), TIMER_APPLY);
}

// Creates the controls before it connects them: Button() returns null for an id that makeButton
// has not stored yet.
void CDiscussDlg::BuildControls()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColourOf(kBackground));
    palette.setColor(QPalette::Base, ColourOf(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    auto makeButton = [this](int id, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        // In a QDialog push buttons are auto-default, so Enter could press one; here Enter is left
        // to the send key choice.
        button->setAutoDefault(false);
        m_buttons[id] = button;
        return button;
    };
    m_view = new CMenuRichEditCtrl(this);
    m_view->setObjectName(QStringLiteral("discussView"));
    m_view->document()->setDefaultFont(ViewFormat().font());
    m_input = new CMenuRichEditCtrl(this);
    m_input->setObjectName(QStringLiteral("discussInput"));
    m_input->setMaximumHeight(90);
    m_input->SetReadOnly(false);
    // The input box would handle its keys itself, so the filter sees them first.
    m_input->installEventFilter(this);
    m_hostList = new QListWidget(this);
    m_hostList->setObjectName(QStringLiteral("list1197"));
    m_hostList->setMaximumHeight(40);
    m_memberList = new QListWidget(this);
    m_memberList->setObjectName(QStringLiteral("list1198"));
    m_memberList->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("主持人："), this));
    side->addWidget(m_hostList);
    side->addWidget(new QLabel(QStringLiteral("讨论组人员："), this));
    side->addWidget(m_memberList, 1);
    side->addWidget(makeButton(IDC_INVITE, QStringLiteral("邀请在线好友")));

    auto* tools = new QHBoxLayout;
    tools->addWidget(makeButton(IDC_FONT, QStringLiteral("字体")));
    tools->addWidget(makeButton(IDC_APPLY, QStringLiteral("申请发言权")));
    tools->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(makeButton(1, QStringLiteral("发送(&S)")));
    bottom->addWidget(makeButton(IDC_SEND_KEY, QStringLiteral("↓")));
    bottom->addWidget(makeButton(2, QStringLiteral("退出(&C)")));

    auto* talk = new QVBoxLayout;
    talk->addWidget(m_view, 1);
    talk->addLayout(tools);
    talk->addWidget(m_input);
    talk->addLayout(bottom);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(talk, 1);
    layout->addLayout(side);
    resize(560, 420);

    connect(Button(1), &QPushButton::clicked, this, [this] { OnSend(); });
    connect(Button(2), &QPushButton::clicked, this, [this] { OnExit(); });
    connect(Button(IDC_INVITE), &QPushButton::clicked, this, [this] { OnInvite(); });
    connect(Button(IDC_FONT), &QPushButton::clicked, this, [this] { OnChooseFont(); });
    connect(Button(IDC_APPLY), &QPushButton::clicked, this, [this] { OnApplyButton(); });
    connect(Button(IDC_SEND_KEY), &QPushButton::clicked, this, [this] { OnSendKeyMenu(); });
    connect(m_memberList, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) { OnMemberMenu(pos); });
    connect(m_memberList, &QListWidget::itemDoubleClicked, this, [this] { OnListDoubleClick(m_memberList); });
    connect(m_hostList, &QListWidget::itemDoubleClicked, this, [this] { OnListDoubleClick(m_hostList); });

    COLORREF colour = 0;
    const QFont font = LoadChatInputFont(&colour);
    SetInputFont(font, colour);
    m_input->setFocus();
}

// The font has to reach several places at once: the text already typed, the format of the next
// character, the document's default and m_inputStyle, from which OnSend builds the markup. Leaving
// one out would make the input look different from the line that is sent.
void CDiscussDlg::SetInputFont(const QFont& font, COLORREF colour)
{
    m_inputFormat = QTextCharFormat();
    m_inputFormat.setFont(font);
    m_inputFormat.setForeground(ColourOf(colour));
    m_input->m_cfInput = m_inputFormat;
    // Selecting the whole document recolours text typed before the change as well.
    QTextCursor all(m_input->document());
    all.select(QTextCursor::Document);
    all.setCharFormat(m_inputFormat);
    m_input->document()->setDefaultFont(font);
    m_input->setCurrentCharFormat(m_inputFormat);
    ChatFontSet(m_inputStyle.slot(), ChatStyleOfFont(font, colour));
}

QPushButton* CDiscussDlg::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

LRESULT CDiscussDlg::OnWindowMessage(UINT msg, WPARAM, LPARAM lParam)
{
    // Lines of others never carry command links; a click on anything else is no command here.
    if (msg == WM_CHAT_LINK)
        qCInfo(lcDiscuss) << "link" << (lParam ? reinterpret_cast<const char*>(lParam) : "") << "has no command here";
    return 0;
}

// Ends the pause that OnApplyButton started. Killing the timer makes it fire once per application.
void CDiscussDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_APPLY)
        return;
    KillTimer(GetSafeHwnd(), TIMER_APPLY);
    m_mayRequest = true;
}

// m_closing is set before the closing message boxes, whose event loops still deliver messages;
// this test keeps those from changing the window or opening more boxes.
bool CDiscussDlg::Ignoring() const
{
    return m_closing || g_bQuitting;
}

// The pointer leads into m_members and is good until the next AddMember or EraseMember. The host
// is not found here on his own side, so callers test m_host separately.
const CDiscussDlg::Member* CDiscussDlg::FindMember(std::uint32_t uid) const
{
    const auto it = std::find_if(m_members.begin(), m_members.end(), [uid](const Member& m) { return m.uid == uid; });
    return it == m_members.end() ? nullptr : &*it;
}

// Gives an empty string for a uid that is neither a member nor the host.
std::string CDiscussDlg::NameOf(std::uint32_t uid) const
{
    if (const Member* member = FindMember(uid))
        return member->name;
    if (uid == m_host.uid)
        return m_host.name;
    return {};
}

// A uid already listed keeps its first name and gender; the vector and the list widget thus hold
// one row per uid.
void CDiscussDlg::AddMember(const Member& member)
{
    if (FindMember(member.uid))
        return;
    m_members.push_back(member);
    auto* item = new QListWidgetItem(GbkToQString(member.name), m_memberList);
    // The uid travels with the row, since names need not be unique; EraseMember, SelectedMember
    // and the double click read it back.
    item->setData(Qt::UserRole, member.uid);
    item->setData(Qt::UserRole + 1, member.gender == 1 ? 6 : 3);
}

// Returns false when the uid was not listed, which lets OnQuit stay silent about strangers.
bool CDiscussDlg::EraseMember(std::uint32_t uid)
{
    const auto it = std::find_if(m_members.begin(), m_members.end(), [uid](const Member& m) { return m.uid == uid; });
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    for (int row = 0; row < m_memberList->count(); ++row) {
        if (m_memberList->item(row)->data(Qt::UserRole).toUInt() == uid) {
            // takeItem hands the row over to the caller, so it has to be deleted here. One row is
            // all there is, as AddMember refuses duplicates.
            delete m_memberList->takeItem(row);
            break;
        }
    }
    return true;
}

// 0 stands for no selection, and OnMemberCommand treats it so.
std::uint32_t CDiscussDlg::SelectedMember() const
{
    const QListWidgetItem* item = m_memberList->currentItem();
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

// Everybody but this user. With host 10 and guests 20 and 30, the host gets 20 and 30, while guest
// 20 gets 30 and then 10, because the host is not among the members.
std::vector<std::uint32_t> CDiscussDlg::Recipients() const
{
    std::vector<std::uint32_t> out;
    const std::uint32_t own = m_users.LoginUid();
    for (const Member& member : m_members) {
        if (member.uid != own)
            out.push_back(member.uid);
    }
    if (!m_isHost && m_host.uid != own)
        out.push_back(m_host.uid);
    return out;
}

void CDiscussDlg::AppendToView(const std::string& text, const QTextCharFormat& format)
{
    // A cursor of its own appends at the end without moving the user's cursor or selection in the
    // view.
    QTextCursor end(m_view->document());
    end.movePosition(QTextCursor::End);
    // Carriage returns are dropped, since Qt needs the line feed alone for a new line.
    end.insertText(GbkToQString(text).remove(QLatin1Char('\r')), format);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void CDiscussDlg::AppendColoured(const std::string& text, unsigned colour)
{
    QTextCharFormat format = ViewFormat();
    format.setForeground(ColourOf(colour));
    AppendToView(text, format);
}

// The heading carries no line break and the text ends with one, so both form one red line.
void CDiscussDlg::Notice(const std::string& heading, const std::string& text)
{
    AppendColoured(heading, kRed);
    AppendColoured(text, kRed);
}

void CDiscussDlg::AppendMarkup(const char* markup)
{
    std::vector<char> plain(std::strlen(markup) + 1);
    // Parsing fills m_incomingStyle as well as the plain text, so it has to come before the style
    // is read below.
    ParseChatMarkup(m_incomingStyle.slot(), plain.data(), plain.size(), markup);
    const QTextCharFormat format = ChatStyleFormat(m_incomingStyle.style(), ViewFormat(), m_inputFormat);
    AppendToView(std::string(plain.data()) + "\r\n", format);
}

// Sends the line to each recipient but neither shows nor clears it: that waits for the server's
// first acceptance in OnServerMsg. Until then the text stays in the input, so a failure costs the
// user nothing.
void CDiscussDlg::OnSend()
{
    m_input->setFocus();
    if (Ignoring())
        return;
    if (!m_canSpeak) {
        ResMessageBox(IDS_NO_RIGHT, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string text = InputLine(*m_input);
    // Text that is too long by itself is not styled at all. The markup is measured too, because
    // the styling can push a shorter text over the limit.
    const std::string markup = text.size() < kMaxLine ? BuildChatMarkup(m_inputStyle.slot(), text) : std::string();
    if (text.size() >= kMaxLine || markup.size() >= kMaxLine) {
        ResMessageBox(IDS_TOO_LONG, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (text.empty()) {
        ResMessageBox(IDS_EMPTY, IDS_ERROR, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::vector<std::uint32_t> to = Recipients();
    if (to.empty()) {
        ResMessageBox(IDS_NOBODY, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The styled line travels inside one field of the relayed message: what would not fit there is refused
    // here, while the text is still in the input, rather than lost on the way.
    const bool fits = std::all_of(to.begin(), to.end(), [&](std::uint32_t uid) {
        // The recipient's uid takes part in the check, so it is made for each of them before the
        // first one is sent anything.
        return NmtMsgFits(m_users.LoginUid(), uid, m_id, markup.c_str(), 0, "htm");
    });
    if (!fits) {
        ResMessageBox(IDS_TOO_LONG, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Kept for the echo, and set before sending so that it is ready when an answer comes.
    m_lastText = markup;
    int sent = 0;
    for (std::uint32_t uid : to) {
        // The first failure ends the round, but one message out is enough for the line to count as
        // sent.
        if (!NmtSendMsg(m_users.LoginUid(), uid, m_id, markup.c_str(), 0, "htm"))
            break;
        ++sent;
    }
    if (sent > 0) {
        ++m_sentCount;
        return;
    }
    // Nothing went out (no connection, or a line the relay cannot carry): the text stays in the input.
    qCWarning(lcDiscuss) << "line of" << markup.size() << "bytes to discussion" << m_id << "not sent";
    Notice(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
}

// Each recipient's message gets its own answer, yet the line must appear once. With three
// recipients m_sentCount rises to 1; the first acceptance shows the line and brings m_echoedCount
// to 1, and the other two return at the comparison.
void CDiscussDlg::OnServerMsg(int kind, std::uint32_t uid)
{
    if (Ignoring())
        return;
    // A refusal takes the addressed user out of the discussion, and closes the window if he was
    // the host.
    if (kind != 1) {
        RemoveMember(uid);
        return;
    }
    if (m_sentCount <= m_echoedCount)
        return;
    AppendColoured(m_discussions.OwnName() + " : ", kBlue);
    AppendMarkup(m_lastText.c_str());
    ++m_echoedCount;
    m_input->clear();
    m_input->setCurrentCharFormat(m_inputFormat);
}

void CDiscussDlg::OnMsg(const DiscussMessage& msg)
{
    if (Ignoring())
        return;
    // A line must come from a participant and in his own name, so src has to equal sender.
    if (!IsAnyoneHere(msg.sender) || msg.src != msg.sender) {
        qCWarning(lcDiscuss) << "a line from" << msg.sender << ", who is no member of" << m_id << "; dropped";
        return;
    }
    const std::string name = NameOf(msg.sender);
    if (!name.empty())
        AppendColoured(name + ": ", kBlue);
    AppendMarkup(msg.content);
}

// Sending an invitation adds nobody: the user goes into m_invited, and OnJoin makes him a member
// when he accepts.
void CDiscussDlg::OnInvite()
{
    if (Ignoring())
        return;
    if (!m_isHost) {
        ResMessageBox(IDS_NOT_HOST, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The host is not in his m_members, so the limit counts guests alone: with three of them in,
    // kMaxMembers - 3 places remain.
    const int room = kMaxMembers - static_cast<int>(m_members.size());
    if (room <= 0) {
        Prompter().MessageBox(this,
                              QStringLiteral("多人讨论组中已经达到允许的最大人数(%1人)，不能再邀请其他人进入多人讨论组！")
                                  .arg(kMaxMembers),
                              QStringLiteral("人数超过上限"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::set<std::uint32_t> members;
    for (const Member& member : m_members)
        members.insert(member.uid);
    int left = room;
    for (std::uint32_t uid : m_links.chooseInvitees(this, room, std::move(members))) {
        if (left <= 0)
            break;
        // Those already present are passed over without using up a place.
        if (FindMember(uid) || uid == m_users.LoginUid())
            continue;
        // Noted before sending, since OnJoin refuses a join from a uid missing in this set.
        m_invited.insert(uid);
        if (!NmtSendInvite(m_users.LoginUid(), uid, m_id, m_name.c_str(), m_host.name.c_str(), m_host.gender, nullptr))
            break;
        --left;
    }
}

// Means two things. To the host a join is the acceptance of his invitation and changes the list;
// to a guest it is a greeting from someone the host should have announced already, and changes
// nothing.
void CDiscussDlg::OnJoin(const DiscussMessage& msg)
{
    if (Ignoring() || msg.src != msg.sender)
        return;
    // Only the host decides who comes in: a join that nobody asked for is refused.
    if (m_isHost && m_invited.count(msg.sender) == 0) {
        qCWarning(lcDiscuss) << "join of" << msg.sender << "into" << m_id << "was not invited; refused";
        return;
    }
    // Outstanding invitations reserve no place, so more users may accept than fit; the limit is
    // tested again on arrival.
    if (m_isHost && static_cast<int>(m_members.size()) >= kMaxMembers) {
        qCWarning(lcDiscuss) << "join of" << msg.sender << "into full discussion" << m_id << "refused";
        return;
    }
    if (msg.sender == m_host.uid)
        return;
    // A member knows the others only from the host's list: whoever else says "join" stays outside.
    if (!m_isHost) {
        if (!FindMember(msg.sender))
            qCWarning(lcDiscuss) << "join of" << msg.sender << "into" << m_id << "not announced by the host; refused";
        return;
    }
    AddMember({msg.sender, msg.gender, msg.username});
    // One invitation admits once: whoever leaves must be invited again before he can return.
    m_invited.erase(msg.sender);
    // The members hear of the newcomer before the newcomer's joins can reach them.
    for (const Member& member : m_members) {
        if (member.uid != msg.sender)
            NmtSendList(msg.sender, member.uid, m_id, msg.username, msg.gender);
    }
    for (const Member& member : m_members) {
        if (member.uid != msg.sender)
            NmtSendList(member.uid, msg.sender, m_id, member.name.c_str(), member.gender);
    }
}

// Here src and sender differ on purpose: the host is the sender, and src is the member he
// announces.
void CDiscussDlg::OnList(const DiscussMessage& msg)
{
    if (Ignoring())
        return;
    if (m_isHost || msg.sender != m_host.uid) {
        qCWarning(lcDiscuss) << "member list from" << msg.sender << ", who is not the host of" << m_id << "; dropped";
        return;
    }
    // This user and the host have their rows since the constructor.
    if (msg.src == m_users.LoginUid() || msg.src == m_host.uid)
        return;
    AddMember({msg.src, msg.gender, msg.username});
    const std::string own = m_discussions.OwnName();
    // Greets the announced member directly. If his window is gone, his client answers with a quit
    // and his row disappears again.
    NmtSendJoin(m_users.LoginUid(), msg.src, m_id, own.c_str(), m_users.m_ownUser.gender);
}

void CDiscussDlg::SendQuitToAll()
{
    for (std::uint32_t uid : Recipients()) {
        if (!NmtSendQuit(m_users.LoginUid(), uid, m_id))
            break;
    }
}

// Leaves the discussion and tells the others. Once m_closing is set a second call does nothing, so
// the quit is not repeated.
void CDiscussDlg::Quit()
{
    if (m_closing)
        return;
    m_closing = true;
    SendQuitToAll();
    CloseWindow();
}

void CDiscussDlg::OnExit()
{
    if (m_closing)
        return;
    // The host is asked first, because his leaving closes the window of every guest it reaches;
    // while the program is quitting no question may hold it up.
    if (m_isHost && !g_bQuitting) {
        m_exitQuestion = true;
        const int answer = ResMessageBox(IDS_REALLY_LEAVE, IDS_WARNING, this, MB_OKCANCEL | MB_ICONQUESTION);
        m_exitQuestion = false;
        if (answer != IDOK)
            return;
    }
    Quit();
}

void CDiscussDlg::OnQuit(const DiscussMessage& msg)
{
    if (Ignoring() || msg.src != msg.sender)
        return;
    if (msg.sender != m_host.uid) {
        // Everybody learns who left, whether by his own hand or removed by the host.
        const std::string name = NameOf(msg.sender);
        // The name was fetched before the erase, which drops it. A repeated quit finds no member
        // and gives no notice.
        if (EraseMember(msg.sender))
            Notice(Gbk("系统公告： "), name + Gbk(" 离开了讨论组 。\r\n"));
        return;
    }
    // Set before the box opens, so that messages arriving behind it are ignored. No quit is sent,
    // as the discussion ends with its host.
    m_closing = true;
    ResMessageBox(IDS_HOST_LEFT, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
    if (!m_exitQuestion)
        CloseWindow();
}

// Takes out a user who can no longer be reached, without the notice OnQuit gives. Losing the host
// closes the window.
void CDiscussDlg::RemoveMember(std::uint32_t uid)
{
    if (Ignoring())
        return;
    if (uid != m_host.uid) {
        EraseMember(uid);
        return;
    }
    m_closing = true;
    ResMessageBox(IDS_HOST_GONE, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
    CloseWindow();
}

// Accepted from the host alone and in his own name; the host's own window cannot be kicked.
void CDiscussDlg::OnKick(const DiscussMessage& msg)
{
    if (Ignoring())
        return;
    if (m_isHost || msg.sender != m_host.uid || msg.src != msg.sender) {
        qCWarning(lcDiscuss) << "removal from" << m_id << "sent by" << msg.sender << ", who is not the host; ignored";
        return;
    }
    m_closing = true;
    // This quit takes the user off the others' lists, the host's included, and goes out before the
    // box so that nobody waits for his click.
    SendQuitToAll();
    if (!g_bQuitting)
        ResMessageBox(IDS_KICKED, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
    CloseWindow();
}

// One button both applies and withdraws: while m_requestPending is set a click cancels the
// application, otherwise it makes a new one.
void CDiscussDlg::OnApplyButton()
{
    if (Ignoring() || m_isHost)
        return;
    const std::string own = m_discussions.OwnName();
    if (m_requestPending) {
        const int sent = NmtSendApply(m_users.LoginUid(), m_host.uid, m_id, own.c_str(), 0);
        Button(IDC_APPLY)->setText(QStringLiteral("申请发言权"));
        Notice(Gbk("系统公告："), Gbk("您取消了申请。\r\n"));
        // If the cancellation did not go out the application still stands, and the next click
        // tries again.
        m_requestPending = sent == 0;
        return;
    }
    if (m_canSpeak) {
        ResMessageBox(IDS_HAS_RIGHT, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!m_mayRequest) {
        ResMessageBox(IDS_TOO_SOON, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int sent = NmtSendApply(m_users.LoginUid(), m_host.uid, m_id, own.c_str(), 1);
    Button(IDC_APPLY)->setText(QStringLiteral("取消申请"));
    // Blocks a new application until OnTimer fires after kApplyPause. Cancelling does not shorten
    // the pause, so quick clicks cannot flood the host with questions.
    m_mayRequest = false;
    SetTimer(GetSafeHwnd(), TIMER_APPLY, kApplyPause);
    Notice(Gbk("系统公告："), Gbk("您正在向主持人申请发言权，请等待回应。\r\n"));
    m_requestPending = sent == 1;
}

// Serves both sides: a guest receives the host's decision ("back"), and the host receives an
// application ("go") or its withdrawal ("cancel").
void CDiscussDlg::OnApply(const DiscussMessage& msg)
{
    if (Ignoring() || msg.src != msg.sender)
        return;
    if (!m_isHost) {
        if (msg.sender != m_host.uid || std::strcmp(msg.request, "back") != 0) {
            qCWarning(lcDiscuss) << "answer on the right to speak from" << msg.sender << ", who is not the host; dropped";
            return;
        }
        m_requestPending = false;
        Button(IDC_APPLY)->setText(QStringLiteral("申请发言权"));
        // Anything but "yes" takes the right away. The host may send such an answer unasked, so
        // this does not depend on a pending application.
        m_canSpeak = std::strcmp(msg.result, "yes") == 0;
        Notice(Gbk("系统公告: "), m_canSpeak ? Gbk("主持人向您授予了发言权！\r\n") : Gbk("主持人取消了您的发言权！\r\n"));
        return;
    }
    if (!FindMember(msg.sender)) {
        qCWarning(lcDiscuss) << "request for the right to speak from" << msg.sender << ", who is no member; dropped";
        return;
    }
    const std::string name = NameOf(msg.sender);
    if (std::strcmp(msg.request, "cancel") == 0) {
        Notice(Gbk("系统公告: "), name + Gbk(" 取消了发言权申请！\r\n"));
        ClosePrompt(msg.sender);
        return;
    }
    // One question per applicant: a repeated "go" is ignored while the first still waits.
    if (std::strcmp(msg.request, "go") != 0 || m_prompts.count(msg.sender))
        return;
    showNormal();
    raise();
    const std::string text = name + Gbk(" 向您申请发言权 。\r\n");
    Notice(Gbk("系统公告: "), text);
    auto* prompt = new CDiscussInviteDlg(GbkToQString(name), GbkToQString(text), msg.sender, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(QStringLiteral("发言权申请"));
    m_prompts[msg.sender] = prompt;
    const std::uint32_t applicant = msg.sender;
    // Tied to this window, so the handler is disconnected when the window is destroyed. The entry
    // goes first, which lets the applicant ask again; a question cancelled by the program sends no
    // answer.
    connect(prompt, &QDialog::finished, this, [this, prompt, applicant](int result) {
        m_prompts.erase(applicant);
        if (prompt->Cancelled() || Ignoring())
            return;
        AnswerApplication(applicant, result == QDialog::Accepted);
    });
    // Modal but shown without exec(), so this call returns and a "cancel" from the applicant can
    // still close the question.
    prompt->setModal(true);
    prompt->show();
}

// The decision takes effect in the applicant's own window, where OnApply sets m_canSpeak from this
// answer.
void CDiscussDlg::AnswerApplication(std::uint32_t uid, bool grant)
{
    const std::string name = NameOf(uid);
    NmtSendApplyAnswer(m_users.LoginUid(), uid, m_id, grant ? 1 : 0);
    Notice(Gbk("系统公告: "), grant ? Gbk("您授予了 ") + name + Gbk(" 发言权.\r\n")
                                    : Gbk("您拒绝了 ") + name + Gbk(" 的发言权申请.\r\n"));
}

// Takes back a question whose applicant has withdrawn.
void CDiscussDlg::ClosePrompt(std::uint32_t uid)
{
    const auto it = m_prompts.find(uid);
    if (it == m_prompts.end())
        return;
    // The entry is copied and erased before reject(), because the finished handler erases it too.
    // Without the cancelled mark that handler would send the applicant a refusal.
    QPointer<CDiscussInviteDlg> prompt = it->second;
    m_prompts.erase(it);
    if (prompt) {
        prompt->SetCancelled();
        prompt->reject();
    }
}

// Offers the menu to the host alone, and on a row, not on the empty space below.
void CDiscussDlg::OnMemberMenu(const QPoint& pos)
{
    if (!m_isHost || Ignoring())
        return;
    QListWidgetItem* item = m_memberList->itemAt(pos);
    if (!item)
        return;
    // OnMemberCommand works on the current row, so the clicked one is made current first.
    m_memberList->setCurrentItem(item);
    CMenuXP menu(this);
    menu.setObjectName(QStringLiteral("discussMemberMenu"));
    menu.AppendItem(ID_KICK, QStringLiteral("请出讨论组"));
    if (const QAction* chosen = menu.exec(m_memberList->viewport()->mapToGlobal(pos)))
        OnMemberCommand(CMenuXP::CommandOf(chosen));
}

void CDiscussDlg::OnMemberCommand(unsigned id)
{
    const std::uint32_t uid = SelectedMember();
    // Tested again, since the window may have begun to close or the row may have gone while the
    // menu was open.
    if (!m_isHost || Ignoring() || uid == 0)
        return;
    const std::string name = NameOf(uid);
    if (id == ID_KICK) {
        // The row stays for now: the removed user's client answers with a quit, and OnQuit takes
        // him off the list.
        NmtSendKick(m_users.LoginUid(), uid, m_id);
        Notice(Gbk("系统公告： "), Gbk("您把 ") + name + Gbk(" 请出了讨论组 。\r\n"));
    } else if (id == ID_GRANT || id == ID_WITHDRAW) {
        const bool grant = id == ID_GRANT;
        NmtSendApplyAnswer(m_users.LoginUid(), uid, m_id, grant ? 1 : 0);
        Notice(Gbk("系统公告： "), grant ? Gbk("您给予了 ") + name + Gbk(" 发言权 。\r\n")
                                         : Gbk("您取消了 ") + name + Gbk(" 的发言权 。\r\n"));
    }
}

// Opens the details of a member or of the host; the user's own row leads to his own details
// instead.
void CDiscussDlg::OnListDoubleClick(QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    const std::uint32_t uid = item->data(Qt::UserRole).toUInt();
    if (uid == m_users.LoginUid()) {
        m_links.openOwnDetails();
        return;
    }
    // Works on a copy, so someone in none of the user lists can be shown too, with his uid and the
    // name he bears in the discussion.
    UserRecord record;
    if (const UserRecord* known = m_users.FindUserAnyList(uid))
        record = *known;
    record.uid = uid;
    if (!record.nick[0])
        SetRecordText(record.nick, NameOf(uid));
    m_links.openUserDetails(record);
}

void CDiscussDlg::OnChooseFont()
{
    QFont font;
    COLORREF colour = 0;
    // When no font is chosen the input keeps the one it has.
    if (ChooseChatInputFont(this, m_inputFormat, &font, &colour))
        SetInputFont(font, colour);
    m_input->setFocus();
}

void CDiscussDlg::OnSendKeyMenu()
{
    ChooseSendKeyMode(this);
    m_input->setFocus();
}

// The common end of Quit, OnQuit, OnKick and RemoveMember. It sends nothing itself: whoever has to
// tell the others does so before.
void CDiscussDlg::CloseWindow()
{
    m_closing = true;
    for (auto& [uid, prompt] : m_prompts) {
        if (prompt) {
            prompt->SetCancelled();
            prompt->reject();
        }
    }
    m_prompts.clear();
    KillTimer(GetSafeHwnd(), TIMER_APPLY);
    // Must come before close(), which schedules the window's deletion; afterwards the controller's
    // list would hold a dangling pointer.
    m_discussions.Forget(m_id, this);
    close();
}

void CDiscussDlg::closeEvent(QCloseEvent* event)
{
    // CloseWindow sets m_closing before it calls close(), so its request passes here, while the
    // user's goes on to OnExit.
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // The close box acts like the exit button, which may keep the window.
    event->ignore();
    OnExit();
}

void CDiscussDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter outside the input box do nothing.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog would reject itself on Escape, past the exit question.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Keys of the input box come here first. Escape is swallowed, and TakeSendKey decides whether a
// key sends the line or goes on to the box.
bool CDiscussDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_input || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape)
        return true;
    return TakeSendKey(*key, *m_input, [this] { OnSend(); });
}
