#pragma once

#include "ChannelIconManager.h"

#include <string_view>

// One link the server sent in a "TAG" message.
using WebLinkRecord = ChannelEntry;

// The web links of this run, in arrival order, with the channel icons they fetch. Lookups compare the
// type byte for byte.
class WebLinkTable : public CChannelIconManager {
public:
    const WebLinkRecord* Find(std::string_view type, int number) const;
    const WebLinkRecord* FindFirst(std::string_view type) const;
    // The channel shown by that tab of the left strip.
    const WebLinkRecord* FindByTab(int tabIndex) const;
};

// Whether an address from a link record can be opened: at least 3 characters, not "null" in any case,
// and a web address (http or https).
bool IsUsableLinkAddress(const char* address);
