/*
 * Creates tabs for the tab bars and looks them up by checked index.
 */
#include "TabBarItem.h"

#include "GbkText.h"

#include <string_view>

TabBarItem& AppendTabBarItem(TabBarItems& tabs, const char* text)
{
    // Each tab is its own heap object, so references to it survive growth of the vector.
    auto tab = std::make_unique<TabBarItem>();
    tab->index = static_cast<UINT>(tabs.size());
    GbkSafeCopy(tab->text, sizeof tab->text, text ? std::string_view(text) : std::string_view());
    tabs.push_back(std::move(tab));
    return *tabs.back();
}

const TabBarItem* TabBarItemAt(const TabBarItems& tabs, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= tabs.size())
        return nullptr;
    return tabs[static_cast<std::size_t>(index)].get();
}
