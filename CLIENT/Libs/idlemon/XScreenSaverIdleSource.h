#pragma once

#include "IdleSource.h"

struct _XDisplay;

// The X server's own idle counter (the screen saver extension), which counts input to every client
// of the display. Connects on first use when DISPLAY names a display; without one, or without the
// extension, the desktop cannot be watched.
class CXScreenSaverIdleSource final : public CIdleSource {
public:
    CXScreenSaverIdleSource() = default;
    ~CXScreenSaverIdleSource() override;
    CXScreenSaverIdleSource(const CXScreenSaverIdleSource&) = delete;
    CXScreenSaverIdleSource& operator=(const CXScreenSaverIdleSource&) = delete;

    bool IdleMs(std::uint32_t* ms) override;

private:
    bool Connect();

    _XDisplay* m_display = nullptr;
    bool m_tried = false;
};
