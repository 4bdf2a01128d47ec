#pragma once

#include "SystemColors.h"
#include "WinTypes.h"

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

RECT OffsetRectBy(RECT r, int dx);

// One tab of the strip. Its rectangles and shape hold from one ArrangeTabs to the next.
struct CCustomTabEntry {
    enum Shape : BYTE {
        kHidden = 0,          // scrolled away: neither drawn nor hit
        kSliverSelected = 1,  // the visible sliver just before the first shown tab, which is selected
        kSliver = 2,          // the same sliver when that tab is not selected
        kFull = 3,            // the selected tab or the last tab
        kUnderNext = 4,       // an ordinary tab whose right end lies under the next one
    };

    // Rebuilds the region from the shape and the rectangle.
    void UpdateRegion();
    void Draw(QPainter& p, const QFont& font) const;

    QString m_strText;
    DWORD m_dwData = 0;
    RECT m_rect{};
    RECT m_rectText{}; // tooltip area and the rectangle notifications report; empty while scrolled away
    QRegion m_rgn;
    BYTE m_nShape = kHidden;
    bool m_bSelected = false;
    bool m_bHighlighted = false;
    bool m_bHighlightChanged = false;
    QString m_strTip; // travels with the tab when tabs are inserted, deleted or moved
};
