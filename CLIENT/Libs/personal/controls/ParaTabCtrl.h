#pragma once

#include "WinTypes.h"

#include <QImage>
#include <QTabBar>

#include <string>
#include <vector>

// The tab row of the picker and the viewer, painted by itself: normal tabs with a light gradient, the
// selected tab standing higher, open towards the page below and crowned by the orange strip picture
// ("skins/personal/tab_strip.bmp").
class CParaTabCtrl : public QTabBar {
    Q_OBJECT

public:
    static constexpr COLORREF kBorderColour = RGB(144, 165, 186);
    static constexpr COLORREF kTabGradientEnd = RGB(175, 195, 219);
    static constexpr std::size_t kMaxTabText = 151;
    // How far the item rectangle of a tab lies below the control's top; the selected tab starts at 0.
    static constexpr int kItemTop = 2;
    // The first tab's item starts this far from the left edge; its outline, when selected, from the edge.
    static constexpr int kFirstItemLeft = 2;

    explicit CParaTabCtrl(QWidget* parent = nullptr);

    // Adds a text-only tab (GBK text) after the last one; its index.
    int AddTab(const std::string& text);
    void SetBackgroundColor(COLORREF colour);

    // The tab's item rectangle (left, top, right, bottom; right and bottom just outside).
    QRect ItemRect(int index) const;
    bool StripLoaded() const { return !m_strip.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    struct TabEntry {
        std::string text; // GBK
        int index;
    };

    void LoadStrip();
    QString EntryText(int index) const;
    void DrawNormalTab(QPainter& p, int index);
    void DrawSelectedTab(QPainter& p, int index);
    void DrawStrip(QPainter& p, int x0, int right);

    std::vector<TabEntry> m_entries;
    QImage m_strip;
    COLORREF m_background;
    int m_selectedLeft = 0;
    int m_selectedRight = 0;
};
