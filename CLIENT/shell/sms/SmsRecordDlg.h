#pragma once

#include <QDialog>

class QTableWidget;

// "查看短信发送记录": the short messages the user sent, as the main window stored them. Modeless, one
// at a time (the main window keeps it); it deletes itself when closed. It cannot delete records.
class CSmsRecordDlg : public QDialog {
    Q_OBJECT

public:
    CSmsRecordDlg();

    // Builds the list and loads the records of the current service number.
    void OnInitDialog();

    QTableWidget& RecordList() { return *m_list; }
    int RowCount() const { return m_nRows; }

private:
    void SetupList();
    void LoadRecords();

    QTableWidget* m_list;
    int m_nRows = 0;
};
