/*
 * Runs two pages of the find-group wizard: one turns the entered text into a search request, the
 * other shows the groups found, ten at a time. StartSearch cancels any earlier request, hands the
 * new one to the manager together with m_tid and starts the wizard's result timer. Answers reach
 * the result page as indexes into the wizard's found list through OnSearchResult, which fills the
 * first page and notes where the second begins. NextPage and PreviousPage then rebuild the rows
 * from that list without asking the server again. ResetPaging has to come before the first result
 * of a new search.
 */
#include "FindClusterDlg.h"

#include "ClusterRecord.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "IClusterService.h"
#include "Prompter.h"
#include "SortListCtrl.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <limits>

namespace {

// The widest number a group's major id or a uid can be.
bool ParseU32(const QString& digits, std::uint32_t& out)
{
    bool ok = false;
    // Parsed in 64 bits so that a value such as 4294967296 is seen as too large instead of
    // wrapping to 0. Empty text fails through ok, and out stays untouched on every failure.
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok || value > std::numeric_limits<std::uint32_t>::max())
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

CFindConditionPage::CFindConditionPage(CFindClusterDlg& wizard) : QWidget(&wizard), m_wizard(wizard)
{
    const QString buttons[3] = {QStringLiteral("通过群 ID 号查找"), QStringLiteral("通过群主题关键字查找"),
                                QStringLiteral("查找指定用户创建的所有群")};
    const QString labels[3] = {QStringLiteral("群 ID 号："), QStringLiteral("关 键 字："),
                               QStringLiteral("用户ID号：")};
    // The last two digits of a group number are its minor id, so 13 leaves 11 for the major id,
    // enough for the ten digits of 4294967295.
    const int limits[3] = {13, 64, 11};
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 3; ++i) {
        m_modeButtons[i] = new QRadioButton(buttons[i], this);
        m_edits[i] = new QLineEdit(this);
        if (i == 1)
            m_edits[i]->setMaxLength(limits[i]);
        else
            MakeDigitsOnly(*m_edits[i], limits[i]);
        // Each mode takes two grid rows, the button on 0, 2 or 4 and its label and edit on the row
        // below; the stretch on row 6 then takes up the spare height.
        grid->addWidget(m_modeButtons[i], i * 2, 0, 1, 2);
        grid->addWidget(new QLabel(labels[i], this), i * 2 + 1, 0);
        grid->addWidget(m_edits[i], i * 2 + 1, 1);
        // Button i stands for mode i + 1, as FindMode counts from 1. No button is checked here, so
        // SetMode must run once before the page shows a mode.
        connect(m_modeButtons[i], &QRadioButton::clicked, this, [this, i] { SetMode(i + 1); });
    }
    grid->setRowStretch(6, 1);
}

void CFindConditionPage::SetMode(int mode)
{
    // ModeEdit indexes m_edits with m_mode - 1, so a value outside 1 to 3 must never be stored.
    if (mode < FIND_BY_NUMBER || mode > FIND_BY_CREATOR)
        return;
    m_mode = mode;
    for (int i = 0; i < 3; ++i) {
        // setChecked does not emit clicked, so this does not call SetMode again. The edits of the
        // other modes turn read-only but keep their text.
        m_modeButtons[i]->setChecked(i == mode - 1);
        m_edits[i]->setReadOnly(i != mode - 1);
    }
    ModeEdit()->setFocus();
}

bool CFindConditionPage::Refuse(const QString& text)
{
    // The result is false in every case, so StartSearch can show the message and give up in one
    // return statement.
    ClusterBox(&m_wizard, text, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
    ModeEdit()->setFocus();
    return false;
}

bool CFindConditionPage::StartSearch()
{
    IClusterService* manager = m_wizard.Manager();
    if (!manager)
        return false;
    const QString text = ModeEdit()->text();
    // An empty keyword is let through and sent; the two number modes need text. This check
    // precedes CancelSearch, so an empty field leaves the earlier request alone.
    if (m_mode != FIND_BY_KEYWORD && text.isEmpty())
        return Refuse(QStringLiteral("请输入查询条件！"));
    // Must precede the sends, which reuse m_tid: the old tid is needed to remove the old request.
    CancelSearch();
    const HWND asking = m_wizard.hwnd();
    if (m_mode == FIND_BY_NUMBER) {
        std::uint32_t majorid = 0;
        std::uint32_t minorid = 0;
        // The last two digits are the minor id and the rest the major id: "1234501" gives 12345
        // and 1. Fewer than three characters cannot hold both parts.
        if (text.size() < 3 || !ParseU32(text.left(text.size() - 2), majorid) || !ParseU32(text.right(2), minorid))
            return Refuse(QStringLiteral("请输入有效的群ID号！"));
        manager->SendQueryGroup(majorid, minorid, asking, m_tid);
    } else if (m_mode == FIND_BY_KEYWORD) {
        char words[65] = {};
        ReadFieldGbk(text, words, sizeof words);
        manager->SendKeywordQuery(words, asking, m_tid);
    } else {
        std::uint32_t uid = 0;
        if (!ParseU32(text, uid))
            return Refuse(QStringLiteral("请输入有效的用户ID号！"));
        manager->SendGroupsOfUserQuery(uid, asking, m_tid);
    }
    // A search by number waits too: an answer that never comes must not leave the page waiting.
    m_wizard.StartTimer(CFindClusterDlg::kResultTimer, CFindClusterDlg::kResultWaitMs);
    return true;
}

void CFindConditionPage::CancelSearch()
{
    IClusterService* manager = m_wizard.Manager();
    if (manager && m_tid[0] != '\0')
        manager->RemovePendingRequest(m_tid);
    // An empty m_tid means that no search is outstanding. It is cleared even without a manager, so
    // late answers no longer match and a second call does nothing.
    m_tid[0] = '\0';
}

bool CFindConditionPage::IsCurrentSearch(const char* tid) const
{
    // Without the first test an answer with an empty tid would match the cleared m_tid.
    return m_tid[0] != '\0' && std::strncmp(tid, m_tid, sizeof m_tid) == 0;
}

CFindResultPage::CFindResultPage(CFindClusterDlg& wizard) : QWidget(&wizard), m_wizard(wizard)
{
    m_list = new CSortListCtrl(this);
    m_list->SetColumns(QStringLiteral("群ID号,90;主题,115;人数,55;管理员,65"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_status = new QLabel(this);
    m_hint = new QLabel(QStringLiteral("点击“下一步”加入到选中的群"), this);
    m_info = new QPushButton(QStringLiteral("基本信息"), this);
    m_previous = new QPushButton(QStringLiteral("上页"), this);
    m_next = new QPushButton(QStringLiteral("下页"), this);
    // In a dialog, Enter presses an auto-default button; here Enter has to stay with the wizard,
    // whose OnEnter goes to the next step.
    for (QPushButton* button : {m_info, m_previous, m_next})
        button->setAutoDefault(false);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    connect(m_info, &QPushButton::clicked, &m_wizard, &CFindClusterDlg::ShowSelectedInfo);
    connect(m_list, &QTreeWidget::itemDoubleClicked, &m_wizard, &CFindClusterDlg::ShowSelectedInfo);
    connect(m_next, &QPushButton::clicked, this, &CFindResultPage::NextPage);
    connect(m_previous, &QPushButton::clicked, this, &CFindResultPage::PreviousPage);
}

void CFindResultPage::resizeEvent(QResizeEvent* event)
{
    const QRect r = rect();
    // A QRect made from two points includes both corners, so the list ends one pixel above the
    // buttons, which start at bottom - 45.
    m_list->setGeometry(QRect(QPoint(r.left(), r.top() + 5), QPoint(r.right(), r.bottom() - 46)));
    m_status->setGeometry(r.left(), r.bottom() - 42, 200, 25);
    m_hint->setGeometry(r.left(), r.bottom() - 15, 250, 15);
    m_info->setGeometry(r.right() - 126, r.bottom() - 45, 60, 20);
    m_previous->setGeometry(r.right() - 65, r.bottom() - 45, 32, 20);
    m_next->setGeometry(r.right() - 32, r.bottom() - 45, 32, 20);
    QWidget::resizeEvent(event);
}

void CFindResultPage::Clear(const QString& status)
{
    // Only rows and status text go; the paging fields are left to ResetPaging.
    m_list->DeleteAllRows();
    m_status->setText(status);
}

void CFindResultPage::ResetPaging()
{
    m_nextStart = -1;
    m_previousEnd = -1;
    // If the count stayed at 10, the first result of the next search would be taken for the
    // eleventh and never reach the page.
    m_received = 0;
    m_morePages = false;
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
}

void CFindResultPage::InsertRow(int position, int index)
{
    const ClusterRecord* group = m_wizard.FoundAt(index);
    if (!group)
        return;
    const int row = m_list->AddRow(position, {GroupCodeText(group->majorid, group->minorid), GbkToQString(group->title),
                                              QStringLiteral("%1/%2").arg(group->memberCount).arg(group->max),
                                              QString::number(group->ownerUid)});
    // Ties the row to the found list, since the two numbers differ after the first page: row 0 of
    // the second page holds index 10. SelectedIndex reads it back.
    m_list->SetRowData(row, static_cast<quint32>(index));
    m_list->topLevelItem(row)->setIcon(0, LoadClusterIcon());
}

void CFindResultPage::AddRow(int index)
{
    if (m_list->RowCount() >= kRowsPerPage)
        return;
    InsertRow(m_list->RowCount(), index);
    // The first row is selected at once, so the information button and the next step have a group
    // to work on.
    if (m_list->RowCount() == 1)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    ShowCount();
}

void CFindResultPage::ShowCount()
{
    m_status->setText(QStringLiteral("本页找到 %1 个符合查找条件的%2").arg(m_list->RowCount()).arg(QStringLiteral("群")));
}

void CFindResultPage::OnSearchResult(int index)
{
    ++m_received;
    if (m_received <= kRowsPerPage) {
        AddRow(index);
        return;
    }
    // Only the first result past the page, normally index 10, sets the start of the next page.
    // Letting later ones set it would skip the groups between; they just wait in the found list.
    if (!m_morePages) {
        m_morePages = true;
        m_nextStart = index;
        m_next->setEnabled(true);
    }
}

int CFindResultPage::SelectedIndex() const
{
    // An item can be current without being selected; that counts as no choice.
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return static_cast<int>(m_list->GetRowData(m_list->indexOfTopLevelItem(item)));
}

void CFindResultPage::NextPage()
{
    const int count = static_cast<int>(m_wizard.Found().size());
    if (m_nextStart < 0 || m_nextStart >= count)
        return;
    m_list->DeleteAllRows();
    // With 25 groups, the first call sets m_previousEnd to 9, shows 10 to 19 and leaves
    // m_nextStart at 20; the second shows 20 to 24 and sets m_nextStart to -1, which disables the
    // button.
    m_previousEnd = m_nextStart - 1;
    int index = m_nextStart;
    for (; index < count && m_list->RowCount() < kRowsPerPage; ++index)
        AddRow(index);
    m_nextStart = index < count ? index : -1;
    m_previous->setEnabled(true);
    m_next->setEnabled(m_nextStart >= 0);
}

void CFindResultPage::PreviousPage()
{
    if (m_previousEnd < 0)
        return;
    m_list->DeleteAllRows();
    m_nextStart = m_previousEnd + 1;
    int index = m_previousEnd;
    // Walks backwards and inserts at the top, so the rows still read in ascending order. From the
    // page starting at 20 it takes 19 down to 10 and leaves m_previousEnd at 9. AddRow would
    // append and select the wrong row, so selection and count follow after the loop.
    for (; index >= 0 && m_list->RowCount() < kRowsPerPage; --index)
        InsertRow(0, index);
    m_previousEnd = index;
    if (m_list->RowCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    ShowCount();
    m_next->setEnabled(true);
    m_previous->setEnabled(m_previousEnd >= 0);
}
