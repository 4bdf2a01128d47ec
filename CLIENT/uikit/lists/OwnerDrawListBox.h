#pragma once

#include <QColor>
#include <QList>
#include <QListWidget>
#include <QPixmap>

// What a row of an owner-drawn list box carries: the caller's value, an image of the list's images and
// flags (bit 0: the row is disabled).
struct ListItemRecord {
    quint32 dwValue = 0;
    quint32 dwReserved = 0;
    qint32 nImage = 0;
    quint32 nTextFlags = 0;
    quint32 dwFlags = 0;
};

// A list box of word-wrapped rows as high as their text needs (plus 4 pixels), each with an optional image
// and a record. Double clicks on a disabled row never reach the owner; elsewhere, including below the last
// row, the owner hears of them by DoubleClicked.
class COwnerDrawListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int LB_ERR = -1;
    static constexpr quint32 kDisabled = 0x1;
    // Which fields SetItemRecord stores.
    static constexpr quint32 kMaskValue = 0x1;
    static constexpr quint32 kMaskReserved = 0x2;
    static constexpr quint32 kMaskImage = 0x4;
    static constexpr quint32 kMaskFlags = 0x8;

    explicit COwnerDrawListBox(QWidget* parent = nullptr);
    ~COwnerDrawListBox() override;

    // The row images, drawn cx by cy; the owner keeps the list alive while it is set.
    void SetImageList(const QList<QPixmap>* images, int cx, int cy);

    // Inserts a row with a record (value 0, the image, no flags); its index, or LB_ERR.
    int InsertItem(int index, const QString& text, int image);
    // Appends a row without a record.
    int AddString(const QString& text);
    // Stores the masked fields in the row's record, making one for a row without; LB_ERR for no such row.
    int SetItemRecord(int index, quint32 value, quint32 reserved, int image, quint32 flags, quint32 mask);
    int SetItemValue(int index, quint32 value) { return SetItemRecord(index, value, 0, 0, 0, kMaskValue); }
    // The row's value; -1 for a row that does not exist or has no record.
    qint64 GetItemValue(int index) const;
    const ListItemRecord* GetItemRecord(int index) const;
    // True for a row without a record or without the disabled flag.
    bool IsItemEnabled(int index) const;
    void FreeItemData(int index);
    void FreeAllItemData();
    void DeleteItem(int index);
    void ResetContent();

    // The row's height for the current width: its wrapped text, at least an image, plus 4.
    int MeasureItem(int index) const;
    // The text colour of rows that are neither selected nor disabled (red unless set).
    void SetTextColour(const QColor& colour) { m_textColour = colour; }

    // Paints one row into its rectangle.
    void DrawItem(QPainter& p, int index, const QRect& rect, bool selected, bool focused) const;

signals:
    // The row double-clicked, -1 below the last row.
    void DoubleClicked(int index);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    virtual void DrawTextBackground(QPainter& p, const QRect& box, const QColor& fill) const;
    virtual void DrawIconBackground(QPainter& p, const QRect& column, const QColor& fill) const;
    virtual void DrawItemIcon(QPainter& p, const QRect& imageBox, int image, bool disabled) const;

private:
    ListItemRecord* Record(int index) const;

    const QList<QPixmap>* m_pImageList = nullptr;
    QColor m_textColour{255, 0, 0};
    int m_cxIcon = 0;
    int m_cyIcon = 0;
};
