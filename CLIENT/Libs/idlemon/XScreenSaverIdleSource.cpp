/*
 * Answers the desktop's idle time over one display connection, which the first query opens, later
 * queries reuse and the destructor closes.
 */
#include "XScreenSaverIdleSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

CXScreenSaverIdleSource::~CXScreenSaverIdleSource()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool CXScreenSaverIdleSource::Connect()
{
    // One attempt is made per object: a failed open or a missing extension is remembered, so later
    // queries return false at once instead of trying the server again.
    if (m_tried)
        return m_display != nullptr;
    m_tried = true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    m_display = XOpenDisplay(name);
    int eventBase = 0;
    int errorBase = 0;
    if (m_display && !XScreenSaverQueryExtension(m_display, &eventBase, &errorBase)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
    return m_display != nullptr;
}

bool CXScreenSaverIdleSource::IdleMs(std::uint32_t* ms)
{
    if (!ms || !Connect())
        return false;
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info))
        return false;
    *ms = static_cast<std::uint32_t>(info.idle);
    return true;
}
