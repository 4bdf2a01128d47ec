#pragma once

#include "WinTypes.h"

#include <QListWidget>

#include <string>
#include <vector>

// The page list of the settings sheet, the emoticon manager and the viewer: owner-drawn items 22 pixels
// high, the text centred, white on blue when selected. The list keeps its own copies of the texts (GBK).
class CParaListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 22;
    static constexpr COLORREF kTextColour = RGB(0, 0, 0);
    static constexpr COLORREF kSelectedTextColour = RGB(255, 255, 255);
    static constexpr COLORREF kItemBackground = RGB(239, 243, 255);
    static constexpr COLORREF kSelectedBackground = RGB(57, 142, 206);

    explicit CParaListBox(QWidget* parent = nullptr);

    // Inserts the text at index (at the end when index is outside the list); the position the item got. The
    // list refuses no item.
    int InsertItem(int index, const std::string& text);
    // The kept copy of an item's text; empty for an item without one.
    std::string ItemText(int index) const;

private:
    std::vector<std::string> m_texts;
};
