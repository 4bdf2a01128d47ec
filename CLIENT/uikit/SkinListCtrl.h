#pragma once

#include <QTreeWidget>

class CSkinHeaderCtrl;

// A report list whose column header is painted over a bitmap background for its first
// m_nOwnerDrawColumns columns.
class CSkinListCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);

    CSkinHeaderCtrl* Header() const { return m_header; }

    // The number of columns the owner has inserted and wants in the skinned look.
    int m_nOwnerDrawColumns = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSkinHeaderCtrl* m_header;
};
