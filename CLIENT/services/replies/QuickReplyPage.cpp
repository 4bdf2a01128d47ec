/*
 * Keeps the user's replies in m_szCustom and shows them in the table below the built-in ones, so a
 * custom reply's table row is m_nBuiltin plus its index. Load reads the settings store into the
 * arrays and Fill rebuilds the table from them. Adding, changing and deleting update array and
 * table together but only in memory; Save writes them to the store. A change of selection drives
 * the preview and decides whether the change and delete buttons are enabled.
 */
#include "QuickReplyPage.h"

#include "GbkText.h"
#include "Prompter.h"
#include "QuickReplyEditDlg.h"
#include "UserSettings.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

Q_LOGGING_CATEGORY(lcQuickReplies, "vorlan.services.replies")

namespace {

constexpr const char* kBuiltinReplies[] = {"哦", "好的", "呵呵", "知道了"};

} // namespace

CQuickReplyPage::CQuickReplyPage(QWidget* parent) : CGradientHeaderDialog(parent)
{
    setObjectName(QStringLiteral("quickReplyPage"));
    // Drops the dialog's window type, so that the page sits inside its parent instead of opening
    // as a window.
    setWindowFlags(Qt::Widget);
    SetHeaderText(QStringLiteral("快速回复设置"));
    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("list1198"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("消息")});
    m_list->setColumnWidth(0, 40);
    m_list->setColumnWidth(1, 200);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("edit1536"));
    m_preview->setReadOnly(true);
    const auto makeButton = [this](int id, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        // Leaves Enter to keyPressEvent, which adds a reply, instead of letting a button act as
        // the dialog's default.
        button->setAutoDefault(false);
        return button;
    };
    m_btnAdd = makeButton(IDC_ADD, QStringLiteral("增加"));
    m_btnModify = makeButton(IDC_MODIFY, QStringLiteral("修改"));
    m_btnDelete = makeButton(IDC_DELETE, QStringLiteral("删除"));
    connect(m_btnAdd, &QPushButton::clicked, this, &CQuickReplyPage::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CQuickReplyPage::OnModify);
    connect(m_btnDelete, &QPushButton::clicked, this, &CQuickReplyPage::OnDelete);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &CQuickReplyPage::OnSelectionChanged);
    Load();
}

// Starts again from the store, so edits not yet saved are lost. With nobody signed in, or a store
// that does not open, the page shows the built-in replies alone.
void CQuickReplyPage::Load()
{
    m_nBuiltin = 0;
    for (const char* text : kBuiltinReplies)
        m_szBuiltin[static_cast<std::size_t>(m_nBuiltin++)] = Utf8ToGbk(text);
    m_nCustom = 0;
    for (std::string& text : m_szCustom)
        text.clear();
    if (g_dwLoginUid != 0 && OpenUserStore(g_dwLoginUid)) {
        const int stored = GetQuickReplyCount(g_dwLoginUid);
        // Both groups share the row limit: with 4 built-in replies at most 15 - 4 = 11 stored ones
        // are read, whatever count the store gives.
        const int limit = std::min(stored, kMaxRows - m_nBuiltin);
        for (int i = 0; i < limit; ++i) {
            // One byte more than the editor's limit, for the terminating zero.
            char text[CQuickReplyEditDlg::kMaxBytes + 1] = {};
            // The first reply that cannot be read ends the loop, so the loaded ones fill the slots
            // without a gap.
            if (!GetQuickReply(g_dwLoginUid, i, text, sizeof text))
                break;
            m_szCustom[static_cast<std::size_t>(m_nCustom++)] = text;
        }
        CloseUserStore(g_dwLoginUid);
    }
    Fill();
}

// index is the place in the text's own array, not the table row. With four built-in replies the
// first custom one lands on row 4, shows the number 5 and carries index 0.
void CQuickReplyPage::AppendRow(const std::string& text, int index)
{
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setData(Qt::UserRole, index);
    m_list->setItem(row, 0, number);
    m_list->setItem(row, 1, new QTableWidgetItem(GbkToQString(text)));
}

void CQuickReplyPage::Fill()
{
    // Holds back selection signals while the rows are torn down and rebuilt, so OnSelectionChanged
    // does not run on a half-filled table.
    QSignalBlocker block(m_list);
    m_list->setRowCount(0);
    for (int i = 0; i < m_nBuiltin; ++i)
        AppendRow(m_szBuiltin[static_cast<std::size_t>(i)], i);
    for (int i = 0; i < m_nCustom; ++i)
        AppendRow(m_szCustom[static_cast<std::size_t>(i)], i);
    block.unblock();
    m_list->selectRow(m_list->rowCount() - 1);
    // Called directly so that preview and buttons fit the new rows even if selectRow signals no
    // change.
    OnSelectionChanged();
}

// A selected row yields one item per column, and the first is enough to find the row. With four
// built-in replies, row 6 gives 2 and row 3 gives -1.
int CQuickReplyPage::SelectedCustom() const
{
    const QList<QTableWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.isEmpty())
        return -1;
    const int row = chosen.first()->row();
    return row >= m_nBuiltin ? row - m_nBuiltin : -1;
}

// A built-in reply can be previewed, but SelectedCustom gives -1 for it, so it can be neither
// changed nor deleted.
void CQuickReplyPage::OnSelectionChanged()
{
    const QList<QTableWidgetItem*> chosen = m_list->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.first()->row();
    m_preview->setPlainText(row >= 0 ? m_list->item(row, 1)->text() : QString());
    const bool own = SelectedCustom() >= 0;
    m_btnModify->setEnabled(own);
    m_btnDelete->setEnabled(own);
}

// On cancel *text keeps its former value.
bool CQuickReplyPage::EditText(const std::string& initial, std::string* text)
{
    CQuickReplyEditDlg dialog(initial, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *text = dialog.Text();
    return true;
}

void CQuickReplyPage::OnAdd()
{
    // Checked before the dialog opens, so that nobody types a reply that has no room. The limit
    // counts built-in rows too.
    if (m_list->rowCount() >= kMaxRows) {
        Prompter().MessageBox(this, QStringLiteral("最多只能保存 %1 条快速回复信息!").arg(kMaxRows), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::string text;
    // The slot test keeps the write below inside m_szCustom.
    if (!EditText({}, &text) || m_nCustom >= kSlots)
        return;
    m_szCustom[static_cast<std::size_t>(m_nCustom)] = text;
    // The row gets the old count, which is the slot just filled; only then does the count grow.
    AppendRow(text, m_nCustom++);
    m_list->selectRow(m_list->rowCount() - 1);
    OnSelectionChanged();
}

void CQuickReplyPage::OnModify()
{
    const int index = SelectedCustom();
    if (index < 0)
        return;
    std::string text;
    if (!EditText(m_szCustom[static_cast<std::size_t>(index)], &text))
        return;
    m_szCustom[static_cast<std::size_t>(index)] = text;
    m_list->item(m_nBuiltin + index, 1)->setText(GbkToQString(text));
    // Changing an item's text is no change of selection, so the preview has to be updated here.
    m_preview->setPlainText(GbkToQString(text));
}

void CQuickReplyPage::OnDelete()
{
    const int index = SelectedCustom();
    if (index < 0)
        return;
    // Closes the gap so that custom replies stay contiguous. Deleting index 1 of 3 moves slot 2
    // into slot 1, clears slot 2 and leaves a count of 2.
    for (int i = index; i + 1 < m_nCustom; ++i)
        m_szCustom[static_cast<std::size_t>(i)] = std::move(m_szCustom[static_cast<std::size_t>(i + 1)]);
    m_szCustom[static_cast<std::size_t>(--m_nCustom)].clear();
    m_list->removeRow(m_nBuiltin + index);
    Renumber();
    OnSelectionChanged();
}

// Rows below a removed one have moved up, so both the shown number and the kept index are derived
// again from the row.
void CQuickReplyPage::Renumber()
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        QTableWidgetItem* number = m_list->item(row, 0);
        number->setText(QString::number(row + 1));
        number->setData(Qt::UserRole, row < m_nBuiltin ? row : row - m_nBuiltin);
    }
}

void CQuickReplyPage::Save()
{
    if (g_dwLoginUid == 0 || !OpenUserStore(g_dwLoginUid)) {
        qCWarning(lcQuickReplies) << "quick replies not saved: the settings store does not open";
        return;
    }
    // Writing stops at the first failure, and the stored count is the number written up to there.
    // If the third of five replies fails, the count becomes 2, so it never covers a reply that
    // this call did not write.
    int written = 0;
    while (written < m_nCustom && SetQuickReply(g_dwLoginUid, written, m_szCustom[static_cast<std::size_t>(written)].c_str()))
        ++written;
    if (written < m_nCustom)
        qCWarning(lcQuickReplies) << "quick reply" << written << "not saved";
    SetQuickReplyCount(g_dwLoginUid, written);
    CloseUserStore(g_dwLoginUid);
}

void CQuickReplyPage::resizeEvent(QResizeEvent* event)
{
    CGradientHeaderDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The list ends at w - 80, 5 pixels before the button column at w - 75, and at h - 60, 3
    // pixels above the preview.
    m_list->setGeometry(3, 35, w - 83, h - 95);
    m_preview->setGeometry(3, h - 57, w - 8, 52);
    m_btnAdd->setGeometry(w - 75, 35, 70, 25);
    m_btnModify->setGeometry(w - 75, 65, 70, 25);
    m_btnDelete->setGeometry(w - 75, 95, 70, 25);
}

void CQuickReplyPage::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on, so the base dialog does not see Enter; other keys go to it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnAdd();
        return;
    }
    CGradientHeaderDialog::keyPressEvent(event);
}
