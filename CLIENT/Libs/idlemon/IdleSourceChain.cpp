/*
 * Asks the idle sources in the order given and stops at the first answer, so the preferred source
 * belongs at the front.
 */
#include "IdleSourceChain.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcIdleSources, "vorlan.idle")

} // namespace

CIdleSourceChain::CIdleSourceChain(std::vector<CIdleSource*> sources) : m_sources(std::move(sources)) {}

bool CIdleSourceChain::IdleMs(std::uint32_t* ms)
{
    for (CIdleSource* source : m_sources) {
        if (source->IdleMs(ms)) {
            // An answer rearms the warning for the next time that no source responds.
            m_told = false;
            return true;
        }
    }
    if (!m_told)
        qCWarning(lcIdleSources, "no idle time from the X screen saver extension nor from a desktop idle monitor "
                                 "on the session bus: auto-away is off");
    m_told = true;
    return false;
}
