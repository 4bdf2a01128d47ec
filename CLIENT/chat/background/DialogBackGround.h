#pragma once

#include "WinTypes.h"

#include <QDialog>
#include <QImage>
#include <QRect>

#include <array>
#include <string>

// The small borderless panel with the nine chat backgrounds in a 3 x 3 grid. Run modally: Accepted with
// the cell clicked (-1 for a click beside the pictures), Rejected when the user turned away or pressed Esc.
class CDialogBackGround : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCells = 9;
    static constexpr int kMargin = 10;
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 220;

    CDialogBackGround(int x, int y, COLORREF background, QWidget* parent);

    int GetSelection() const { return m_nSelection; }
    // Cell i of the grid, in the panel's coordinates (right and bottom just outside).
    static RECT CellRect(int index);
    // The cell under a point of the panel, or -1.
    static int CellAt(const QPoint& point);
    // The picture file of a cell number, GBK, below the program folder (any number, so -1 names none).
    static std::string PicturePath(int index);
    // The remembered choice, which every chat text view shares: a key of an ini file below the program folder.
    static constexpr const char* kChoiceSection = "Pic_Select";
    static constexpr const char* kChoiceKey = "SelectIndex";
    static std::string ChoiceFile();
    // Remembers a cell number (any, -1 too); false, with a log line, when the file could not be written.
    static bool KeepSelection(int index);
    bool HasPicture(int index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void LoadPictures();
    void FreePictures();

    std::array<RECT, kCells> m_rcCells{};
    std::array<QImage, kCells> m_bitmaps;
    int m_nX;
    int m_nY;
    int m_nSelection = -1;
    COLORREF m_crBack;
    bool m_bWasActive = false;
};
