/*
 * Builds the toolbar, the bulletin board and the history list of a group chat window and turns
 * clicks on them into calls on that window. The toolbar finds its buttons again by object name
 * when it lays them out, and loads its web pane from a timer shortly after creating it. The
 * bulletin board stacks a painted title band, a painted label strip and a read-only text view, so
 * its painting and its layout must agree on the same offsets.
 */
#include "ClusterSidePanels.h"

#include "AddWebDlg.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "ClusterButtonPictures.h"
#include "ClusterChatDlg.h"
#include "ClusterChatWebPage.h"
#include "ClusterEvents.h"
#include "ClusterPacket.h"
#include "ClusterPanelHelpers.h"
#include "ClusterRecord.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "IClusterService.h"
#include "Prompter.h"
#include "TimerSource.h"
#include "buttons/BitmapRgnButton.h"
#include "lists/OwnerDrawListBox.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QTextCursor>

namespace {

constexpr int kBandHeight = kPanelBandHeight;

} // namespace

CClusterToolBar::CClusterToolBar(ClusterChatDlg& window)
    : QWidget(&window)
    , m_window(window)
{
    setObjectName(QStringLiteral("toolBar"));
    // The prefix given here and the one in ButtonOf must stay the same, since resizeEvent uses the
    // buttons it looks up without a null check.
    AddClusterBarButtons(*this, QStringLiteral("tool"),
                         {{kSendFile, "群发文件", "tool_sendfile"},
                          {kHistory, "查看群交谈记录", "tool_history"},
                          {kInvite, "邀请加入群", "tool_invite"},
                          {kFind, "查找群", "tool_find"},
                          {kInfo, "设置群", "tool_settings"}},
                         [this](int id) {
                             switch (id) {
                             case kSendFile:
                                 m_window.SendFileToGroup();
                                 return;
                             case kHistory:
                                 m_window.ShowGroupHistory();
                                 return;
                             case kInvite:
                                 OnInvite();
                                 return;
                             case kFind:
                                 m_window.ShowFindDlg();
                                 return;
                             default:
                                 m_window.ShowInfoSheet();
                                 return;
                             }
                         });
    CreateWebPane();
}

CClusterToolBar::~CClusterToolBar()
{
    // The id is zero once the timer has fired, so this stops a timer that is still pending when
    // the toolbar goes away.
    if (m_webTimer)
        CurrentTimerSource().StopTimer(*this, m_webTimer);
}

void CClusterToolBar::CreateWebPane()
{
    const ClusterChatWebPage& page = GetClusterChatWebPage();
    // A second call does nothing while a pane exists, so there is one pane and one pending timer
    // at a time.
    if (m_webPane || page.flag != 1 || page.address[0] == '\0')
        return;
    m_webPane = new CAddWebDlg(this);
    m_webPane->SetUrl(page.address);
    m_webPane->show();
    // Loading waits for timerEvent; until then the pane is shown with its address set but not
    // navigated.
    m_webTimer = CurrentTimerSource().StartTimer(*this, kWebPaneDelayMs);
}

void CClusterToolBar::timerEvent(QTimerEvent* event)
{
    // Zero means that no load is pending, so it must not match; other timers of the widget go to
    // the base class.
    if (event->timerId() != m_webTimer || !m_webTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // Timers repeat until stopped, so stopping this one first makes the page load a single time.
    CurrentTimerSource().StopTimer(*this, m_webTimer);
    m_webTimer = 0;
    if (m_webPane)
        m_webPane->Navigate();
}

QWidget* CClusterToolBar::ButtonOf(int id) const
{
    return findChild<QWidget*>(QStringLiteral("tool%1").arg(id));
}

void CClusterToolBar::OnInvite()
{
    const ClusterRecord* group = m_window.Group();
    const IClusterService* manager = m_window.Manager();
    if (!group || !manager)
        return;
    // Inviting is for the group's owner and its vice managers; other users get the message box and
    // the host hears nothing.
    if (group->ownerUid != manager->OwnUid() && !IsViceManager(group, manager->OwnUid())) {
        Prompter().MessageBox(this, QStringLiteral("您不是该群的管理员，不能邀请其他人加入！"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The ids shift by one place: majorid carries this toolbar's pointer, so the group's majorid
    // travels in minorid and its minorid in subject.
    ClusterNotice notice;
    notice.majorid = reinterpret_cast<std::uintptr_t>(this);
    notice.minorid = group->majorid;
    notice.subject = group->minorid;
    m_window.Manager()->NotifyHost(CLUSTER_EVT_INVITE_CONTACTS, &notice);
}

void CClusterToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int x = 0;
    // This list sets the order from left to right, which differs from the order of creation. With
    // the fallback width of 72 the buttons start at 0, 72, 144, 216 and 288.
    for (int id : {kInvite, kHistory, kFind, kInfo, kSendFile}) {
        auto* button = static_cast<CBitmapRgnButton*>(ButtonOf(id));
        const int width = button->GetBitmapWidth() > 0 ? button->GetBitmapWidth() : 72;
        button->setGeometry(x, 2, width, height() - 4);
        x += width;
    }
    // The pane keeps to the right edge with a margin of 2 pixels: in a toolbar 600 wide it spans
    // 376 to 598.
    if (m_webPane)
        m_webPane->setGeometry(width() - 224, 2, 222, 53);
}

CClusterBulletinPanel::CClusterBulletinPanel(ClusterChatDlg& window)
    : QWidget(&window)
    , m_window(window)
    , m_frame(new ChatViewFrame(this))
{
    setObjectName(QStringLiteral("bulletinPanel"));
    m_frame->SetTransparentEdit(0);
    m_frame->SetBorder(0);
    m_frame->Create(this, QRect(2, kBandHeight + 20, 140, 60));
    m_frame->show();
    CChatRichEd* view = m_frame->GetRichEdit();
    view->setReadOnly(true);
    view->SetDisplayOnly(1);
    view->SetTextLimit(0x7FFFFFFF);
    view->setObjectName(QStringLiteral("bulletinView"));
}

CChatRichEd* CClusterBulletinPanel::View() const
{
    return m_frame ? m_frame->GetRichEdit() : nullptr;
}

void CClusterBulletinPanel::SetBulletin(std::string_view text)
{
    CChatRichEd* view = View();
    if (!view)
        return;
    // Appending adds to what is there, so the old bulletin has to go first.
    view->ClearContent();
    QTextCharFormat format = CChatRichEd::StandardFormat();
    QFont font = format.font();
    font.setFamily(QStringLiteral("宋体"));
    font.setPointSizeF(9.0);
    format.setFont(font);
    view->AppendText("  " + std::string(text), format);
    // Moving the cursor back to the start makes a long bulletin show its beginning rather than its
    // end.
    view->moveCursor(QTextCursor::Start);
}

QRect CClusterBulletinPanel::ArrowRect() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("公告栏"));
    // The 6 is the left inset at which PaintPanelBand draws the title, and 4 is the gap after it.
    // The height of 8 is centred in the band of 22, which gives a top of 7.
    return QRect(6 + textWidth + 4, (kBandHeight - 8) / 2, 9, 8);
}

void CClusterBulletinPanel::OnCommand(int id)
{
    if (id == kCmdInfo)
        m_window.ShowInfoSheet();
    else if (id == kCmdRefreshInfo)
        m_window.RefreshGroupInfo();
}

void CClusterBulletinPanel::mousePressEvent(QMouseEvent* event)
{
    // The target is 5 pixels larger on each side than the drawn arrow, so 9 by 8 becomes 19 by 18.
    if (!ArrowRect().adjusted(-5, -5, 5, 5).contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    const std::vector<std::pair<int, QString>> entries{{kCmdInfo, QStringLiteral("查看群信息")},
                                                       {kCmdRefreshInfo, QStringLiteral("更新群信息")}};
    PopUpCommandMenu(*this, entries, 0, QCursor::pos(), [this](int id) { OnCommand(id); });
}

void CClusterBulletinPanel::paintEvent(QPaintEvent*)
{
    // This call opens and closes its own painter, so it must come before the one below: Qt allows
    // one active painter per widget. The order also keeps the background from covering the arrow
    // and label.
    PaintPanelBand(*this, QStringLiteral("公告栏"));
    QPainter painter(this);
    const QRect arrow = ArrowRect();
    const QPoint points[] = {arrow.topLeft(), arrow.topRight(), QPoint(arrow.center().x(), arrow.bottom())};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0E, 0x2C, 0x7B));
    painter.drawPolygon(points, 3);
    painter.fillRect(QRect(2, kBandHeight + 1, width() - 4, 19), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(38, kBandHeight + 1, width() - 40, 19), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("群公告"));
}

void CClusterBulletinPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view starts at 42, below the band of 22 and the label strip, and ends 2 pixels above the
    // bottom: a panel 200 high gives a view of 156, from 42 to 198. The clamp keeps a very small
    // panel from giving negative sizes.
    if (m_frame)
        m_frame->setGeometry(2, kBandHeight + 20, std::max(width() - 4, 0), std::max(height() - kBandHeight - 22, 0));
}

CClusterHistoryDlg::CClusterHistoryDlg(ClusterChatDlg& window)
    : QWidget(&window, Qt::Tool | Qt::FramelessWindowHint)
    , m_list(new COwnerDrawListBox(this))
{
    setObjectName(QStringLiteral("historyWindow"));
    m_list->setObjectName(QStringLiteral("historyList"));
    // Dark text, as the conversation itself: a list all in red reads as a list of errors.
    m_list->SetTextColour(QColor(0, 0, 0));
    // The row merely decides whether a message was hit; QuoteStoredMessage gets no index.
    connect(m_list, &COwnerDrawListBox::DoubleClicked, &window, [&window](int row) {
        if (row >= 0)
            window.QuoteStoredMessage();
    });
}

void CClusterHistoryDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setGeometry(rect());
}
