#pragma once

#include "IdleSource.h"

#include <vector>

// The first of several idle sources that answers. When none answers the desktop's idle time cannot be
// had, so auto-away cannot work: that is logged once, and again only after a source answered meanwhile.
class CIdleSourceChain final : public CIdleSource {
public:
    explicit CIdleSourceChain(std::vector<CIdleSource*> sources);

    bool IdleMs(std::uint32_t* ms) override;

private:
    std::vector<CIdleSource*> m_sources;
    bool m_told = false;
};
