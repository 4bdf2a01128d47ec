/*
 * Shows a group's members in a list under a painted header and offers the commands on them. The
 * rows form three sections, online, away and the rest, with the owner placed at the head of his
 * own. m_online and m_onlineOrAway are the borders between the sections, so adding and removing
 * rows must keep them in step with the list. The header's numbers are separate and come from
 * UpdateCounts. Double clicks, the row menu and the arrow menu all end in OnCommand, which passes
 * the work to the chat window.
 */
#include "ClusterMemberPanel.h"

#include "ClusterChatDlg.h"
#include "ClusterImageList.h"
#include "ClusterOnlineCount.h"
#include "ClusterRoutines.h"
#include "ClusterPanelHelpers.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "IClusterService.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kBandHeight = kPanelBandHeight;
// Icon numbers that AddMember sorts by: the role icon of the owner and the base presence icons for
// online and away.
constexpr int kOwnerRole = 6;
constexpr int kOnline = 2;
constexpr int kAway = 4;
// A woman's presence codes are 5 higher.
constexpr int kFemaleOffset = 5;

// Brings both sets of presence codes to one: 7 becomes 2 (online) and 9 becomes 4 (away), while
// codes up to 6 stay as they are.
int PresenceBase(int presenceIcon)
{
    return presenceIcon > kFemaleOffset + 1 ? presenceIcon - kFemaleOffset : presenceIcon;
}

const ClusterImageList& RowImages()
{
    // The images are loaded at the first use and then shared by every panel.
    static const ClusterImageList images = [] {
        ClusterImageList list(ClusterImageList::kMemberIcons, ClusterImageList::kMemberIconSize);
        list.Load();
        return list;
    }();
    return images;
}

// The row's two icons side by side.
QIcon RowIcon(int roleIcon, int presenceIcon)
{
    constexpr int size = ClusterImageList::kMemberIconSize;
    QPixmap both(2 * size, size);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, RowImages().Image(roleIcon));
    painter.drawImage(size, 0, RowImages().Image(presenceIcon));
    return QIcon(both);
}

} // namespace

CClusterMemberPanel::CClusterMemberPanel(ClusterChatDlg& window)
    : QWidget(&window)
    , m_window(window)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("memberPanel"));
    m_list->setObjectName(QStringLiteral("memberList"));
    // The icon size is two icons wide because RowIcon joins the role and presence pictures into
    // one.
    m_list->setIconSize(QSize(2 * ClusterImageList::kMemberIconSize, ClusterImageList::kMemberIconSize));
    m_list->setFrameShape(QFrame::NoFrame);
    // Context menu events over the rows arrive at the list's viewport, not at this panel, so the
    // filter has to sit there.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnCommand(kCmdChat, item->data(Qt::UserRole).toUInt()); });
}

// Inserts the row at the end of its section, or at the section's head for the owner, and returns
// its row. With 2 online and 1 away (borders 2 and 3), a new online member gets row 2 and the
// borders become 3 and 4; a new away member gets row 3 and they become 2 and 4. Others go to the
// end and move no border.
int CClusterMemberPanel::AddMember(const QString& text, int roleIcon, int presenceIcon, std::uint32_t uid)
{
    const int presence = PresenceBase(presenceIcon);
    int index = m_list->count();
    if (roleIcon == kOwnerRole) {
        if (presence == kOnline) {
            index = 0;
            ++m_online;
            ++m_onlineOrAway;
        } else if (presence == kAway) {
            index = m_online;
            ++m_onlineOrAway;
        } else {
            index = m_onlineOrAway;
        }
    } else if (presence == kOnline) {
        // The old border is the row to use and the new one counts the added member. An online
        // member moves both borders, since m_onlineOrAway includes the online rows.
        index = m_online++;
        ++m_onlineOrAway;
    } else if (presence == kAway) {
        index = m_onlineOrAway++;
    }
    auto* item = new QListWidgetItem(RowIcon(roleIcon, presenceIcon), text);
    item->setData(Qt::UserRole, uid);
    m_list->insertItem(std::clamp(index, 0, m_list->count()), item);
    return m_list->row(item);
}

// The kind must match the section the row stood in: 1 for online, 2 for away, anything else for
// the rest. A wrong kind shifts the borders, and later members would land in the wrong section.
void CClusterMemberPanel::RemoveMember(std::uint32_t uid, int kind)
{
    --m_total;
    for (int row = 0; row < m_list->count(); ++row) {
        if (UidAt(row) == uid) {
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete m_list->takeItem(row);
            break;
        }
    }
    if (kind == 1)
        --m_online;
    if (kind == 1 || kind == 2) {
        --m_onlineOrAway;
        --m_membersOnline;
    }
    update();
}

// Resets the section borders along with the rows. The header's numbers stay until UpdateCounts
// runs.
void CClusterMemberPanel::Clear()
{
    m_list->clear();
    m_online = 0;
    m_onlineOrAway = 0;
}

// Takes the header's numbers from the group record rather than from the rows, and shows zeros
// without a group.
void CClusterMemberPanel::UpdateCounts()
{
    const ClusterRecord* group = m_window.Group();
    const IClusterService* manager = m_window.Manager();
    m_total = group ? static_cast<int>(group->members.size()) : 0;
    m_membersOnline = group && manager ? CountOnlineMembers(group, manager->OwnUid()) : 0;
    update();
}

QString CClusterMemberPanel::HeaderText() const
{
    return QStringLiteral("群成员(%1/%2)").arg(m_membersOnline).arg(m_total);
}

// Gives 0 for a row that does not exist, such as the current row of -1 when nothing is selected.
std::uint32_t CClusterMemberPanel::UidAt(int row) const
{
    const QListWidgetItem* item = m_list->item(row);
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

// Without a group or a manager just the refresh entry is offered, because the others depend on who
// the user is.
std::vector<CClusterMemberPanel::MenuEntry> CClusterMemberPanel::MemberMenu(std::uint32_t uid) const
{
    std::vector<MenuEntry> entries{{kCmdRefresh, "刷新成员状态"}};
    const ClusterRecord* group = m_window.Group();
    const IClusterService* manager = m_window.Manager();
    if (!group || !manager)
        return entries;
    const std::uint32_t own = manager->OwnUid();
    if (uid != own) {
        entries.insert(entries.end(), {{kCmdChat, "向对方发送消息"}, {0, ""}, {kCmdAddFriend, "加为好友"},
                                       {kCmdView, "查看用户详细信息"}});
    } else {
        entries.emplace_back(kCmdView, "修改个人详细信息");
    }
    // The owner may remove anyone but himself. A vice manager may remove ordinary members, but
    // neither the owner nor another vice manager, and so not himself either.
    const bool ownerRemoves = own == group->ownerUid && uid != group->ownerUid;
    const bool viceRemoves = IsViceManager(group, own) && uid != group->ownerUid && !IsViceManager(group, uid);
    if (ownerRemoves || viceRemoves)
        entries.emplace_back(kCmdRemove, "将对方请出群");
    return entries;
}

std::vector<CClusterMemberPanel::MenuEntry> CClusterMemberPanel::ArrowMenu()
{
    return {{kCmdRefresh, "刷新成员状态"}, {kCmdInfo, "查看群信息"}, {0, ""}, {kCmdHistory, "查看交谈记录"}};
}

// The uid matters to the first four commands; the rest concern the whole group and ignore it.
void CClusterMemberPanel::OnCommand(int id, std::uint32_t uid)
{
    switch (id) {
    case kCmdChat:
        m_window.ChatWithMember(uid);
        return;
    case kCmdAddFriend:
        m_window.AddMemberAsFriend(uid);
        return;
    case kCmdView:
        m_window.ViewMember(uid);
        return;
    case kCmdRemove:
        m_window.RemoveMember(uid);
        return;
    case kCmdRefresh:
        m_window.RefreshMemberStates();
        return;
    case kCmdInfo:
        m_window.ShowInfoSheet();
        return;
    case kCmdHistory:
        m_window.ShowGroupHistory();
        return;
    case kCmdInvite:
        m_window.InviteFriends();
        return;
    case kCmdSendFile:
        m_window.SendFileToGroup();
        return;
    default:
        return;
    }
}

void CClusterMemberPanel::ShowMenu(const std::vector<MenuEntry>& entries, std::uint32_t uid)
{
    std::vector<std::pair<int, QString>> texts;
    for (const auto& [id, text] : entries)
        texts.emplace_back(id, QString::fromUtf8(text));
    // The uid is captured by value, so the command reaches the member the menu was opened for even
    // if the selection changes meanwhile.
    PopUpCommandMenu(*this, texts, 0, QCursor::pos(), [this, uid](int id) { OnCommand(id, uid); });
}

// Placed 4 pixels after the header text, so it moves when the counts change width: a text of 100
// pixels puts it at x = 110. Painting and the click test both use this rectangle and so stay in
// agreement.
QRect CClusterMemberPanel::ArrowRect() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(HeaderText());
    return QRect(6 + textWidth + 4, (kBandHeight - 8) / 2, 9, 8);
}

bool CClusterMemberPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list->viewport() || event->type() != QEvent::ContextMenu)
        return QWidget::eventFilter(watched, event);
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    QListWidgetItem* item = m_list->itemAt(menuEvent->pos());
    // Over an empty part of the list no menu opens, but the event still counts as handled.
    if (!item)
        return true;
    m_list->setCurrentItem(item);
    const std::uint32_t uid = item->data(Qt::UserRole).toUInt();
    ShowMenu(MemberMenu(uid), uid);
    return true;
}

void CClusterMemberPanel::mousePressEvent(QMouseEvent* event)
{
    // The arrow is just 9 by 8 pixels, so the area that takes the click is widened by 5 on each
    // side to 19 by 18.
    if (ArrowRect().adjusted(-5, -5, 5, 5).contains(event->position().toPoint())) {
        // The uid is 0 when no row is selected; that does no harm, as the arrow menu's entries do
        // not use it.
        ShowMenu(ArrowMenu(), UidAt(m_list->currentRow()));
        return;
    }
    QWidget::mousePressEvent(event);
}

void CClusterMemberPanel::paintEvent(QPaintEvent*)
{
    // The band goes first because the arrow is drawn on top of it.
    PaintPanelBand(*this, HeaderText());
    QPainter painter(this);
    const QRect arrow = ArrowRect();
    // Two upper corners and the middle of the lower edge make a triangle that points down.
    const QPoint points[] = {arrow.topLeft(), arrow.topRight(), QPoint(arrow.center().x(), arrow.bottom())};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0E, 0x2C, 0x7B));
    painter.drawPolygon(points, 3);
}

void CClusterMemberPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The list fills the space below the band, with 2 pixels free at the sides and 3 at the
    // bottom. The lower bound of zero keeps a very small panel from giving it a negative size.
    m_list->setGeometry(2, kBandHeight + 1, std::max(width() - 4, 0), std::max(height() - kBandHeight - 4, 0));
}
