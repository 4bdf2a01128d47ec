#include "SearchResultDlg.h"

#include "GbkText.h"
#include "SearchHost.h"
#include "SearchModeDlg.h"
#include "SearchSheet.h"
#include "SortListCtrl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>
#include <set>

Q_LOGGING_CATEGORY(lcSearch, "vorlan.shell.search")

CSearchResultDlg::CSearchResultDlg(CSearchSheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
{
    setObjectName(QStringLiteral("searchResult"));
    m_list = new CSortListCtrl(this);
    m_list->SetColumns(QStringLiteral(" 用户ID,110;姓名,90;来自何处,130"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_previous = new QPushButton(QStringLiteral("上页"), this);
    m_next = new QPushButton(QStringLiteral("下页"), this);
    m_details = new QPushButton(QStringLiteral("详细资料"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(m_details);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    m_previous->setEnabled(false);
    connect(m_previous, &QPushButton::clicked, this, &CSearchResultDlg::OnPreviousPage);
    connect(m_next, &QPushButton::clicked, this, &CSearchResultDlg::OnNextPage);
    connect(m_details, &QPushButton::clicked, this, &CSearchResultDlg::OnDetails);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDetails(); });
}

void CSearchResultDlg::OnSetActive()
{
    m_sheet.SetWizardButtons(CSearchSheet::kBack | CSearchSheet::kNext);
    Search();
}

void CSearchResultDlg::OnNextPage()
{
    Search();
}

void CSearchResultDlg::Search()
{
    if (m_currentPage < m_pagesFetched) {
        ShowPage(m_currentPage + 1);
        m_previous->setEnabled(true);
        return;
    }
    if (m_end) {
        Reset();
        m_previous->setEnabled(false);
    }
    m_list->DeleteAllRows();
    m_status->setText(QStringLiteral("正在查找用户..."));
    if (m_sheet.SendQuery() != 1) {
        m_status->setText(QStringLiteral("发送数据失败，请检查网络连接是否正常。"));
        return;
    }
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    m_details->setEnabled(false);
}

void CSearchResultDlg::ShowResults()
{
    const std::size_t start = m_cache.size();
    // A user twice in one answer is shown once; pages are kept by position, so users seen on an earlier
    // page (a server that went round) do no harm.
    std::set<std::uint32_t> seen;
    int taken = 0;
    int answered = 0;
    for (const auto& record : m_sheet.Host().SearchResults()) {
        ++answered;
        if (taken == kPageSize || !seen.insert(record->uid).second) {
            qCWarning(lcSearch) << "search row of" << record->uid << "dropped: repeated or past the page";
            continue;
        }
        if (m_firstUid == 0)
            m_firstUid = record->uid;
        else if (m_firstUid >= record->uid)
            m_end = true;
        auto copy = std::make_unique<UserRecord>(*record);
        copy->treeItem = nullptr;
        m_cache.push_back(std::move(copy));
        ++taken;
    }
    if (answered < kPageSize)
        m_end = true;
    if (m_pageStarts.empty())
        m_pageStarts.push_back(start);
    m_pageStarts.push_back(m_cache.size());
    ++m_pagesFetched;
    ShowPage(m_pagesFetched);
}

void CSearchResultDlg::ShowNoResults()
{
    m_sheet.Host().ClearSearchResults();
    ShowResults();
}

void CSearchResultDlg::ShowPage(int page)
{
    m_list->DeleteAllRows();
    const std::size_t first = m_pageStarts[static_cast<std::size_t>(page - 1)];
    const std::size_t last = m_pageStarts[static_cast<std::size_t>(page)];
    auto it = std::next(m_cache.begin(), static_cast<std::ptrdiff_t>(first));
    for (std::size_t i = first; i < last; ++i, ++it)
        AddRow(**it);
    m_currentPage = page;
    const int count = static_cast<int>(last - first);
    m_previous->setEnabled(page >= 2);
    m_next->setEnabled(page < kPageLimit);
    m_details->setEnabled(count > 0);
    ShowPageText(count);
}

void CSearchResultDlg::ShowPageText(int count)
{
    m_status->setText(count > 0 ? QStringLiteral("当前显示第 %1 页，本页找到 %2 个用户").arg(m_currentPage).arg(count)
                                : QStringLiteral("没有找到符合查询条件的用户"));
}

void CSearchResultDlg::AddRow(const UserRecord& record)
{
    const QString nick = GbkToQString(RecordText(record.nick));
    const int row = m_list->AddRow(m_list->RowCount(), {QString::number(record.uid),
                                                        nick.isEmpty() ? QString::number(record.uid) : nick,
                                                        GbkToQString(RecordText(record.city))});
    m_list->SetRowData(row, record.uid);
}

void CSearchResultDlg::OnPreviousPage()
{
    if (m_currentPage < 2)
        return;
    ShowPage(m_currentPage - 1);
}

const UserRecord* CSearchResultDlg::GetSelectedUser() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return nullptr;
    return m_cache.Find(m_list->GetRowData(m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item))));
}

void CSearchResultDlg::OnDetails()
{
    if (const UserRecord* user = GetSelectedUser())
        m_sheet.Host().RequestSearchDetails(user->uid);
}

void CSearchResultDlg::ShowUserDetails(const UserRecord& record)
{
    m_sheet.Host().OpenUserDetails(record);
}

void CSearchResultDlg::Reset()
{
    m_list->DeleteAllRows();
    m_cache.clear();
    m_pageStarts.clear();
    m_pagesFetched = 0;
    m_currentPage = 0;
    m_firstUid = 0;
    m_end = false;
    m_previous->setEnabled(false);
}
