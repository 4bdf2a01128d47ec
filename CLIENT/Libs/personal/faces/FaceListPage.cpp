/*
 * Shows the user's custom emoticons as table rows that can be added, deleted and swapped, with a
 * preview of the selected one. The number cell of a row carries the raw address of its
 * EmoticonRecord, while the records stay owned by CustomFaceList() or, when added here, by
 * m_newRecords. Edits therefore change only rows and never the stored list. Each edit enables the
 * manager's OK button, and Save then hands the records over in row order. Addresses read from rows
 * are looked up with Knows before they are shown, swapped or saved.
 */
#include "FaceListPage.h"

#include "AddFaceDlg.h"
#include "CustomFaceStore.h"
#include "FaceManagerDlg.h"
#include "FacePreviewWnd.h"
#include "GbkText.h"
#include "ParaFiles.h"
#include "ParaState.h"
#include "ParaTextTable.h"
#include "Prompter.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The item data role under which a number cell keeps its record's address.
constexpr int kRecordRole = Qt::UserRole;

QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

// The table is filled before the signals are connected, so building the rows does not run the
// selection handler. The move and delete buttons start disabled because no row is selected yet.
CFaceListPage::CFaceListPage(std::uint32_t uid, CFaceManagerDlg& manager, QWidget* parent)
    : CParaPageDlg(parent),
      m_downButton(new QPushButton(QStringLiteral("下移"), this)),
      m_upButton(new QPushButton(QStringLiteral("上移"), this)),
      m_addButton(new QPushButton(QStringLiteral("添加"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("删除"), this)),
      m_list(new QTableWidget(0, 3, this)),
      m_preview(new CFacePreviewBox(this)),
      m_uid(uid),
      m_manager(manager)
{
    setObjectName(QStringLiteral("faceListPage"));
    SetTitle(QStringLiteral("自定义表情"));
    m_preview->show();
    m_downButton->setEnabled(false);
    m_upButton->setEnabled(false);

    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("提示"), QStringLiteral("名称")});
    m_list->setColumnWidth(kColumnNumber, 40);
    m_list->setColumnWidth(kColumnTip, 80);
    m_list->setColumnWidth(kColumnName, 180);
    for (const auto& record : CustomFaceList())
        AddRow(record.get());
    Layout();
    m_laidOut = true;
    m_deleteButton->setEnabled(false);

    connect(m_addButton, &QPushButton::clicked, this, &CFaceListPage::OnAdd);
    connect(m_deleteButton, &QPushButton::clicked, this, &CFaceListPage::OnDelete);
    connect(m_upButton, &QPushButton::clicked, this, [this] {
        const int row = SelectedRow();
        MoveRow(row, row - 1);
    });
    connect(m_downButton, &QPushButton::clicked, this, [this] {
        const int row = SelectedRow();
        MoveRow(row, row + 1);
    });
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &CFaceListPage::OnSelectionChanged);
    connect(m_list, &QTableWidget::cellClicked, this, &CFaceListPage::OnSelectionChanged);
}

// Resizes that come before the constructor's own Layout call go to the base class only.
void CFaceListPage::resizeEvent(QResizeEvent* event)
{
    CParaPageDlg::resizeEvent(event);
    if (m_laidOut)
        Layout();
}

// The right column is 112 wide with a margin of 3. On a page of 424 x 339 the list covers x 3 to
// 306, the buttons and the preview start at x 309, and the preview's top is at 224.
void CFaceListPage::Layout()
{
    const int w = width();
    const int h = height();
    m_preview->move(w - 115, h - 115);
    m_list->setGeometry(3, 35, w - 121, h - 38);
    const int x = w - 115;
    m_addButton->setGeometry(x, 35, 112, 20);
    m_deleteButton->setGeometry(x, 60, 112, 20);
    m_upButton->setGeometry(x, 85, 112, 20);
    m_downButton->setGeometry(x, 110, 112, 20);
}

// Gives null for a row outside the table, since there is no item to read, so -1 from SelectedRow
// is accepted.
EmoticonRecord* CFaceListPage::RowRecord(int row) const
{
    const QTableWidgetItem* item = m_list->item(row, kColumnNumber);
    return item ? reinterpret_cast<EmoticonRecord*>(item->data(kRecordRole).value<quintptr>()) : nullptr;
}

// Replaces the tip and name cells, and the table deletes the old items. The number cell must
// already exist, because only its stored address changes and its text stays with the position.
void CFaceListPage::SetRowRecord(int row, EmoticonRecord* record)
{
    m_list->setItem(row, kColumnTip, ReadOnlyItem(GbkToQString(record ? record->tip : "")));
    m_list->setItem(row, kColumnName, ReadOnlyItem(GbkToQString(record ? GetPathFileName(record->path) : "")));
    m_list->item(row, kColumnNumber)->setData(kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}

void CFaceListPage::AddRow(EmoticonRecord* record)
{
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->setItem(row, kColumnNumber, ReadOnlyItem(QString::number(row + 1)));
    SetRowRecord(row, record);
}

// Rows above from keep their numbers. After the row at index 2 is removed, the one that slid into
// its place changes from "4" to "3".
void CFaceListPage::Renumber(int from)
{
    for (int row = from; row < m_list->rowCount(); ++row)
        m_list->item(row, kColumnNumber)->setText(QString::number(row + 1));
}

bool CFaceListPage::Knows(const EmoticonRecord* record) const
{
    return ListHolds(m_newRecords, record) || ListHolds(CustomFaceList(), record);
}

// A selected row yields one item per column, so the items are reduced to their lowest row; -1
// means no selection.
int CFaceListPage::SelectedRow() const
{
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    int first = -1;
    for (const QTableWidgetItem* item : selected) {
        if (first < 0 || item->row() < first)
            first = item->row();
    }
    return first;
}

void CFaceListPage::OnAdd()
{
    // The limit counts rows, so a row deleted on this page makes room for a new one at once.
    if (m_list->rowCount() >= kMaxCustomFaces) {
        Prompter().MessageBox(this, QStringLiteral("对不起，您的自定义表情已满，不能继续增加!"), ParaTexts().caption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    CAddFaceDlg dialog(m_uid, std::string(), this);
    if (dialog.exec() != IDOK)
        return;
    std::unique_ptr<EmoticonRecord> record = dialog.TakeNewRecord();
    if (!record)
        return;
    AddRow(record.get());
    // Moving the unique_ptr leaves the record at the same address, so the pointer just stored in
    // the row stays valid.
    m_newRecords.push_back(std::move(record));
    m_manager.EnableOK();
}

// Takes away only the row. The record stays with its owning list, and Save leaves it out because
// it walks the rows.
void CFaceListPage::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0 || !RowRecord(row))
        return;
    m_list->removeRow(row);
    m_manager.EnableOK();
    Renumber(row);
    const int remaining = m_list->rowCount();
    // The row that moved up gets selected, or the new last one: deleting index 4 of five rows
    // selects index 3.
    if (remaining > 0)
        m_list->selectRow(row < remaining ? row : remaining - 1);
    else
        m_deleteButton->setEnabled(false);
}

// Swaps the records of two rows while the number texts stay, so no renumbering is needed. Moving
// the top row up asks for row -1 and ends at the range check, as does a call without a selection.
void CFaceListPage::MoveRow(int from, int to)
{
    const int rows = m_list->rowCount();
    if (from < 0 || to < 0 || from >= rows || to >= rows || rows < 2)
        return;
    EmoticonRecord* moving = RowRecord(from);
    EmoticonRecord* other = RowRecord(to);
    if (!Knows(moving) || !Knows(other))
        return;
    SetRowRecord(from, other);
    SetRowRecord(to, moving);
    m_list->selectRow(to);
    m_manager.EnableOK();
}

// Also runs on a cell click, so clicking the row that is already selected loads its picture again.
void CFaceListPage::OnSelectionChanged()
{
    const int row = SelectedRow();
    if (row < 0) {
        m_deleteButton->setEnabled(false);
        m_upButton->setEnabled(false);
        m_downButton->setEnabled(false);
        return;
    }
    const EmoticonRecord* record = RowRecord(row);
    if (!Knows(record))
        return;
    m_preview->LoadRecord(record);
    m_deleteButton->setEnabled(true);
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row < m_list->rowCount() - 1);
}

// The vector keeps one element per row, so its order and length match the table; a row whose
// record neither list holds is passed as null.
bool CFaceListPage::Save()
{
    std::vector<const EmoticonRecord*> records;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const EmoticonRecord* record = RowRecord(row);
        records.push_back(Knows(record) ? record : nullptr);
    }
    return SaveCustomFaceEntries(m_uid, records);
}
