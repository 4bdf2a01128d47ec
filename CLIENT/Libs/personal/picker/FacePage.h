#pragma once

#include "EmoticonRecord.h"
#include "WinTypes.h"

#include <QWidget>

#include <vector>

class CEmoticonPickerDlg;
class CFaceHoverPreview;

// The picker's grid: cells of 28 x 28 pixels, 15 columns, 7 rows shown, 105 emoticons a page.
inline constexpr int kFaceCellSize = 28;
inline constexpr int kFaceColumns = 15;
inline constexpr int kFaceRows = 7;
inline constexpr int kFacesPerPage = kFaceColumns * kFaceRows;
inline constexpr int kFacePreviewOffset = 4;

// The cell of emoticon n (from 1) of a grid whose first rowOffset rows are taken.
QRect FaceCellRect(int n, int rowOffset);

// One page of the picker: its emoticons' previews in a grid, the tip and an animated preview of the
// emoticon under the mouse, a click chooses it.
class CFacePage : public QWidget {
    Q_OBJECT

public:
    static constexpr COLORREF kFrameColour = RGB(58, 141, 207);
    static constexpr COLORREF kGridColour = RGB(223, 230, 246);
    static constexpr COLORREF kHoverColour = RGB(0, 0, 255);

    ~CFacePage() override;

    // The page's emoticons, in the order the mouse finds them.
    virtual std::vector<EmoticonRecord*> Records() const = 0;
    EmoticonRecord* RecordAt(const QPoint& pos) const;
    const EmoticonRecord* Hovered() const { return m_hovered; }
    CFaceHoverPreview* HoverPreview() const { return m_preview; }

protected:
    CFacePage(CEmoticonPickerDlg& picker, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    CEmoticonPickerDlg& m_picker;

private:
    void Unhover();
    void PlacePreview(int cursorX);

    CFaceHoverPreview* m_preview; // a child
    EmoticonRecord* m_hovered = nullptr;
};

// The first tab: the built-in emoticons ("face/1.gif" to "face/150.gif", loaded once per process) and the
// custom ones given to the first page.
class CBuiltinFacePage final : public CFacePage {
    Q_OBJECT

public:
    static constexpr int kBuiltinFaceCount = 150;

    CBuiltinFacePage(CEmoticonPickerDlg& picker, QWidget* parent);

    std::vector<EmoticonRecord*> Records() const override;
    int Count() const { return m_count; }

private:
    int m_count;
};

// A tab of custom emoticons (tabs 2 to 5), prepared when first shown.
class CCustomFacePage final : public CFacePage {
    Q_OBJECT

public:
    CCustomFacePage(CEmoticonPickerDlg& picker, int tab, QWidget* parent);

    // Renders the page's previews and gives its emoticons their cells, once.
    void Prepare();
    int Tab() const { return m_tab; }
    std::vector<EmoticonRecord*> Records() const override;

private:
    int m_tab;
    bool m_prepared = false;
};
