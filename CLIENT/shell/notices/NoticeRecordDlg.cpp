/*
 * Shows the stored notices in a two-column list and lets the user open or delete them. Create sets
 * up the columns and reads the store, and each accepted notice becomes a row and an entry with its
 * full content. The store's number links row, entry and stored notice, and is what deleting and
 * opening go by. Opening is passed to the controller, which is also told once when the window
 * goes, so SetNotices has to come before either is expected to work.
 */
#include "NoticeRecordDlg.h"

#include "CommandMessage.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "MessageRecords.h"
#include "MyButton.h"
#include "NoticeController.h"
#include "NoticeTime.h"
#include "Prompter.h"
#include "SessionState.h"
#include "SkinListCtrl.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

Q_LOGGING_CATEGORY(lcNoticeRecords, "vorlan.notices.records")

namespace {

constexpr int kWidth = 450;
constexpr int kHeight = 294;
constexpr COLORREF kBackground = RGB(240, 243, 250);
// The notice number sits in column 0 under this role; deleting and opening read it from there.
constexpr int kNumberRole = Qt::UserRole;

} // namespace

// The window deletes itself on closing, so it has to be created with new. The list stays empty
// until Create.
CNoticeRecordDlg::CNoticeRecordDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("noticeRecordDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("通知记录"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorRefToQColor(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    m_list = new CSkinListCtrl(this);
    m_list->setObjectName(QStringLiteral("list1126"));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_closeButton = new CThemedButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("button2"));
    m_deleteAllButton = new CThemedButton(QStringLiteral("全部删除"), this);
    m_deleteAllButton->setObjectName(QStringLiteral("button1125"));
    m_deleteButton = new CThemedButton(QStringLiteral("删除选中的消息"), this);
    m_deleteButton->setObjectName(QStringLiteral("button1124"));
    connect(m_closeButton, &QPushButton::clicked, this, &CNoticeRecordDlg::reject);
    connect(m_deleteAllButton, &QPushButton::clicked, this, &CNoticeRecordDlg::OnDeleteAll);
    connect(m_deleteButton, &QPushButton::clicked, this, &CNoticeRecordDlg::OnDeleteSelected);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnOpenRow(row); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_deleteAllButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(kWidth, kHeight);
}

// Covers a window deleted without being closed, as CloseNoticeList does; after a close it changes
// nothing.
CNoticeRecordDlg::~CNoticeRecordDlg()
{
    Forget();
}

// The ids are the numbers in the buttons' object names; any other id gives null.
CThemedButton* CNoticeRecordDlg::Button(int id) const
{
    switch (id) {
    case 2:
        return m_closeButton;
    case 1124:
        return m_deleteButton;
    case 1125:
        return m_deleteAllButton;
    default:
        return nullptr;
    }
}

// Returns true even when the store could not be opened. Nothing is cleared first, so a second call
// would add the rows again.
bool CNoticeRecordDlg::Create()
{
    // Before the layout has run the viewport can be narrower than it will be, so at least 450 - 24
    // = 426 is assumed. Less 5 that makes 421, split into columns of 140 and 280.
    const int width = std::max(m_list->viewport()->width(), kWidth - 24) - 5;
    m_list->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("内容")});
    m_list->setColumnWidth(0, width / 3);
    m_list->setColumnWidth(1, 2 * width / 3);
    m_list->m_nOwnerDrawColumns = 2;
    LoadNotices(g_dwLoginUid);
    return true;
}

// The store is closed only after a successful open, and with the same uid.
void CNoticeRecordDlg::LoadNotices(std::uint32_t uid)
{
    if (!OpenMessageStore(uid)) {
        qCWarning(lcNoticeRecords) << "the notice store of" << uid << "cannot be opened; the list stays empty";
        return;
    }
    // One buffer serves all reads; AddNoticeRecord copies what it keeps before the next notice
    // overwrites it.
    std::array<char, kReadBuffer> text{};
    std::uint32_t number = 0;
    for (bool more = VormmngFirstNotice(uid, text.data(), text.size(), &number); more;
         more = VormmngNextNotice(uid, text.data(), text.size(), &number))
        AddNoticeRecord(text.data(), number);
    CloseMessageStore(uid);
}

// A notice that is left out gets neither a row nor an entry, so each row added here has its entry.
void CNoticeRecordDlg::AddNoticeRecord(const char* text, std::uint32_t number)
{
    std::array<char, CMD_MSG_VALUE_BUFFER_SIZE> value{};
    // Only the presence of these two fields counts; their values are overwritten or dropped.
    for (const char* key : {"tid", "type"}) {
        if (CommandMessageGetField(text, key, value.data(), value.size()) != 1) {
            qCInfo(lcNoticeRecords) << "stored notice" << number << "without" << key << "left out";
            return;
        }
    }
    std::array<char, CMD_MSG_VALUE_BUFFER_SIZE> content{};
    std::array<char, CMD_MSG_VALUE_BUFFER_SIZE> timenow{};
    if (CommandMessageGetField(text, "content", content.data(), content.size()) != 1
        || CommandMessageGetField(text, "timenow", timenow.data(), timenow.size()) != 1) {
        qCInfo(lcNoticeRecords) << "stored notice" << number << "without content or time left out";
        return;
    }
    // The row gets the content converted and trimmed, while the entry keeps the GBK bytes as read,
    // for the viewer.
    InsertNoticeRow(GbkToQString(NoticeTimeText(timenow.data())), GbkToQString(content.data()), number);
    m_entries.push_back({number, content.data()});
}

// Inserting at the top reverses the reading order: notices read as 1, 2, 3 stand as 3, 2, 1.
void CNoticeRecordDlg::InsertNoticeRow(const QString& date, const QString& content, std::uint32_t number)
{
    auto* row = new QTreeWidgetItem(QStringList{date, content.trimmed()});
    row->setData(0, kNumberRole, number);
    m_list->insertTopLevelItem(0, row);
}

// Deletes one row, the first of the selection, without asking.
void CNoticeRecordDlg::OnDeleteSelected()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* row = selected.front();
    // Copied so that opening, deleting and closing all use the same uid.
    const std::uint32_t uid = g_dwLoginUid;
    if (!OpenMessageStore(uid))
        return;
    // The row goes only when the store has deleted the notice; after a failure it stays visible
    // and can be tried again.
    if (VormmngDeleteNotice(uid, row->data(0, kNumberRole).toUInt()))
        delete row;
    else
        qCWarning(lcNoticeRecords) << "notice" << row->data(0, kNumberRole).toUInt() << "could not be deleted";
    CloseMessageStore(uid);
}

// The second button, Cancel, is the default, so pressing Enter straight away deletes nothing.
void CNoticeRecordDlg::OnDeleteAll()
{
    if (ResMessageBox(32870, 32829, this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return;
    DeleteAllNotices();
    m_list->clear();
}

// The content comes from the entry because the row's text is trimmed; the time is the row's text,
// turned back into GBK. A row whose number has no entry opens nothing.
void CNoticeRecordDlg::OnOpenRow(QTreeWidgetItem* row)
{
    if (!row || !m_notices)
        return;
    const std::uint32_t number = row->data(0, kNumberRole).toUInt();
    for (const NoticeEntry& entry : m_entries) {
        if (entry.number == number) {
            m_notices->OpenNoticeText(QStringToGbk(row->text(0)).c_str(), entry.content.c_str());
            return;
        }
    }
}

// Reached from closeEvent and again from the destructor; the flag lets only the first call through
// to the controller.
void CNoticeRecordDlg::Forget()
{
    if (m_bForgotten)
        return;
    m_bForgotten = true;
    if (m_notices)
        m_notices->ForgetNoticeRecordWindow(this);
}

// The close button and Escape both end here. Going through close() gives them the same path as the
// title bar: closeEvent, then deletion.
void CNoticeRecordDlg::reject()
{
    close();
}

// QDialog's own handler is not called, as it would call reject() and so lead back to close().
void CNoticeRecordDlg::closeEvent(QCloseEvent* event)
{
    Forget();
    event->accept();
}

void CNoticeRecordDlg::SetNotices(CNoticeController* notices)
{
    m_notices = notices;
}
