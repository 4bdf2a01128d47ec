#pragma once

#include "InterfaceColors.h"

#include <QFont>
#include <QListWidget>
#include <QStringList>

// A category list of rows 22 pixels high with centred text in its own colours: the selected row white on
// blue, the others black on a pale blue that also fills the empty area below them.
class CIconListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int LB_ERR = -1;
    static constexpr int kRowHeight = 22;
    static constexpr COLORREF m_clrSelectedText = MakeColorRef(255, 255, 255);
    static constexpr COLORREF m_clrText = MakeColorRef(0, 0, 0);
    static constexpr COLORREF m_clrBack = MakeColorRef(239, 243, 255);
    static constexpr COLORREF m_clrSelectedBack = MakeColorRef(57, 142, 206);

    explicit CIconListBox(QWidget* parent = nullptr);
    ~CIconListBox() override;

    // Inserts a row at index (-1 appends) and keeps a copy of its text at the same place; its index, or
    // LB_ERR for an index past the end.
    int AddItem(int index, const QString& text);
    // The copy a row is drawn from, empty for a row that has none.
    QString KeptText(int index) const;
    const QFont& Font() const { return m_font; }

private:
    QFont m_font;
    QStringList m_arrTexts;
};
