#pragma once

#include <QComboBox>
#include <QPixmap>

// A drop-down list of 32 by 32 icons, each standing for a 32-bit value (a portrait number, say). Rows are
// 34 pixels high; the selection field is 18 pixels high here and 34 in CLargeIconComboBox.
class CSmallIconComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 34;
    static constexpr int kIconSize = 32;

    explicit CSmallIconComboBox(QWidget* parent = nullptr);

    // Appends an item; its index.
    int AddIconItem(const QPixmap& icon, quint32 value);
    // The selected item's value; 0 with no selection or an item that stands for none.
    quint32 GetSelectedValue() const;
    // Selects the first item holding value; its index, or -1 (with the selection left as it was).
    int SelectValue(quint32 value);
    int FieldHeight() const { return m_fieldHeight; }

protected:
    CSmallIconComboBox(int fieldHeight, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    int m_fieldHeight;
};

class CLargeIconComboBox : public CSmallIconComboBox {
    Q_OBJECT

public:
    explicit CLargeIconComboBox(QWidget* parent = nullptr);
};

// Moves the selected value into value when saving, or selects value's item when loading.
void DDX_IconComboIndex(bool saveAndValidate, CSmallIconComboBox* combo, quint32& value);
