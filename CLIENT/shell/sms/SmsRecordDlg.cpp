/*
 * Shows stored short messages in a read-only table of six columns. The constructor only creates
 * the widgets; OnInitDialog must follow, as it sets up the columns and then fills the rows from
 * ReadSmsRecords, using the logged-in user and the service number in the global settings. The rows
 * are a snapshot, so records stored later appear only after another load.
 */
#include "SmsRecordDlg.h"

#include "ClientSettings.h"
#include "SmsRecordList.h"
#include "UserSettings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CSmsRecordDlg::CSmsRecordDlg() : QDialog(nullptr)
{
    setObjectName(QStringLiteral("smsRecordDlg"));
    setWindowTitle(QStringLiteral("查看短信发送记录"));
    // Closing destroys the object, so a plain pointer held elsewhere dangles once the user closes
    // the window.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 360);
    auto* label = new QLabel(QStringLiteral("短信发送历史记录（如果接收人帐号为0，则接收人姓名为接收者手机号码）"), this);
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("list1197"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("button2"));
    // Both buttons do the same: nothing can be edited here, so there is nothing to confirm or
    // discard.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

void CSmsRecordDlg::OnInitDialog()
{
    // The columns must exist before the records are loaded, because setItem needs a valid column
    // for each cell.
    SetupList();
    LoadRecords();
}

void CSmsRecordDlg::SetupList()
{
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->setColumnCount(6);
    m_list->setHorizontalHeaderLabels({QStringLiteral(" 发送人帐号"), QStringLiteral(" 发送人姓名"),
                                       QStringLiteral(" 接收人帐号"), QStringLiteral(" 接收人姓名"),
                                       QStringLiteral(" 发送时间"), QStringLiteral(" 短信内容")});
    const int w = m_list->viewport()->width() - 5;
    // With w at 700 the widths are four times 100, then 149 and 466. Together they exceed the
    // viewport, so the table scrolls sideways and leaves the message text room.
    const int widths[] = {w / 7, w / 7, w / 7, w / 7, w / 5 + 9, 2 * w / 3};
    const QFontMetrics metrics(m_list->horizontalHeader()->font());
    // Never narrower than the column's title: a cut title leaves the user guessing.
    for (int column = 0; column < 6; ++column) {
        // The 16 extra pixels leave room around the title text.
        const int title = metrics.horizontalAdvance(m_list->horizontalHeaderItem(column)->text()) + 16;
        m_list->setColumnWidth(column, std::max(widths[column], title));
    }
}

void CSmsRecordDlg::LoadRecords()
{
    // Counter and table are reset together, since m_nRows is also the index at which the next row
    // is inserted.
    m_nRows = 0;
    m_list->setRowCount(0);
    for (const SmsRecordRow& record : ReadSmsRecords(g_dwLoginUid, g_Settings.dwSmsSerial)) {
        const QString cells[] = {record.src, record.srcName, record.dst, record.dstName, record.time, record.content};
        m_list->insertRow(m_nRows);
        for (int column = 0; column < 6; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The first cell alone carries the row's load position.
            if (column == 0)
                item->setData(Qt::UserRole, m_nRows);
            m_list->setItem(m_nRows, column, item);
        }
        ++m_nRows;
    }
}
