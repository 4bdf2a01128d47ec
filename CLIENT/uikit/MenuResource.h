#pragma once

#include "WinTypes.h"

#include <QString>

#include <vector>

// One entry of a menu resource: a command, a separator, or a popup with its own entries.
struct MenuTemplateItem {
    QString text;
    UINT id = 0;
    UINT state = 0; // MF_CHECKED, MF_GRAYED
    std::vector<MenuTemplateItem> popup;
    bool isPopup = false;

    static MenuTemplateItem Command(UINT id, const QString& text, UINT state = 0);
    static MenuTemplateItem Separator();
    static MenuTemplateItem Popup(const QString& text, std::vector<MenuTemplateItem> entries);

    bool IsSeparator() const { return !isPopup && id == 0; }
};

using MenuTemplate = std::vector<MenuTemplateItem>;

// The menu resources of the program by number. The windows that own a menu register it once at start;
// a later registration of the same number replaces it.
void RegisterMenuResource(UINT id, MenuTemplate menu);
// The registered menu, or nullptr when none has this number.
const MenuTemplate* FindMenuResource(UINT id);
