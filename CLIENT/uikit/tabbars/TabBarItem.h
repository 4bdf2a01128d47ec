#pragma once

#include "SystemColors.h"
#include "WinTypes.h"

#include <QRect>

#include <cstddef>
#include <memory>
#include <vector>

// One tab of a bitmap tab bar: its place, its text (GBK, cut to fit at a character boundary) and whether
// it is the selected one.
struct TabBarItem {
    static constexpr std::size_t kTextSize = 152;

    UINT index = 0;
    char text[kTextSize] = {};
    RECT rect{};
    BYTE selected = 0;
};

using TabBarItems = std::vector<std::unique_ptr<TabBarItem>>;

// Appends a tab holding text; the new tab.
TabBarItem& AppendTabBarItem(TabBarItems& tabs, const char* text);

// The tab at index, or nullptr.
const TabBarItem* TabBarItemAt(const TabBarItems& tabs, int index);
