#pragma once

#include <string_view>

class CMenuXP;

// Fills the header panel's status menu; the entry of the own keyword carries the check mark ("online",
// "away", "busy", "hide"; "phone", "sleep" and "rest" check nothing; any other keyword checks "离线").
void BuildStatusMenu(CMenuXP& menu, std::string_view ownKeyword);
