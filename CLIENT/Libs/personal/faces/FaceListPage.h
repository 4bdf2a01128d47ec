#pragma once

#include "EmoticonRecord.h"
#include "ParaPageDlg.h"

#include <cstdint>

class CFaceManagerDlg;
class CFacePreviewBox;
class QPushButton;
class QTableWidget;

// The manager's page "自定义表情": every custom emoticon as a row (position, tip, file name), where the user
// adds, deletes and reorders them. Nothing is written until the manager's OK saves the rows in order.
class CFaceListPage : public CParaPageDlg {
    Q_OBJECT

public:
    enum Column { kColumnNumber = 0, kColumnTip = 1, kColumnName = 2 };

    CFaceListPage(std::uint32_t uid, CFaceManagerDlg& manager, QWidget* parent);

    // Writes the rows as entries 1 to N and facecount = N; false when the list could not be written.
    bool Save();

    // For the tests.
    QTableWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_addButton; }
    QPushButton* DeleteButton() const { return m_deleteButton; }
    QPushButton* UpButton() const { return m_upButton; }
    QPushButton* DownButton() const { return m_downButton; }
    CFacePreviewBox* Preview() const { return m_preview; }
    EmoticonRecord* RowRecord(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void AddRow(EmoticonRecord* record);
    void SetRowRecord(int row, EmoticonRecord* record);
    void Renumber(int from);
    bool Knows(const EmoticonRecord* record) const;
    int SelectedRow() const;
    void OnAdd();
    void OnDelete();
    void MoveRow(int from, int to);
    void OnSelectionChanged();

    EmoticonList m_newRecords;
    QPushButton* m_downButton;
    QPushButton* m_upButton;
    QPushButton* m_addButton;
    QPushButton* m_deleteButton;
    QTableWidget* m_list;
    CFacePreviewBox* m_preview;
    std::uint32_t m_uid;
    CFaceManagerDlg& m_manager;
    bool m_laidOut = false;
};
