/*
 * Builds menu entries and keeps whole menus in one map by number; lookups hand out pointers into
 * that map, not copies.
 */
#include "MenuResource.h"

#include <map>

namespace {

std::map<UINT, MenuTemplate>& Resources()
{
    // Built on the first call, so a registration made while other static objects are being
    // initialised still finds a live map.
    static std::map<UINT, MenuTemplate> resources;
    return resources;
}

} // namespace

MenuTemplateItem MenuTemplateItem::Command(UINT id, const QString& text, UINT state)
{
    MenuTemplateItem item;
    item.text = text;
    item.id = id;
    item.state = state;
    return item;
}

MenuTemplateItem MenuTemplateItem::Separator()
{
    return {};
}

MenuTemplateItem MenuTemplateItem::Popup(const QString& text, std::vector<MenuTemplateItem> entries)
{
    MenuTemplateItem item;
    item.text = text;
    item.popup = std::move(entries);
    item.isPopup = true;
    return item;
}

void RegisterMenuResource(UINT id, MenuTemplate menu)
{
    Resources()[id] = std::move(menu);
}

const MenuTemplate* FindMenuResource(UINT id)
{
    const auto it = Resources().find(id);
    return it == Resources().end() ? nullptr : &it->second;
}
