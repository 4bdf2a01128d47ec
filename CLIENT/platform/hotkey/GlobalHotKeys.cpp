/*
 * Grabs key combinations on the X11 root window and turns their presses into WM_HOTKEY messages
 * for one target window. Register translates a Windows virtual key and modifiers into a keycode
 * and mask, grabs them and stores them under the caller's id; the native event filter looks
 * incoming presses up in that same table. Both sides must therefore use the same modifier bits.
 * The filter is installed with the first successful registration and stays until UnregisterAll.
 * Without an X11 display registration simply fails.
 */
#include "GlobalHotKeys.h"

#include "WindowTable.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcHotKeys, "vorlan.platform.hotkeys")

namespace {

// Caps Lock and Num Lock must not keep a hot key from firing, so every combination of them is grabbed.
constexpr unsigned kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Leaves out the lock bits, so the state of a press compares equal to the stored mask. Control
// with Num Lock arrives as 0x14, and 0x14 & 0x4D gives 0x04, plain Control.
constexpr unsigned kModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr UINT kFirstFunctionKey = 112; // F1
constexpr UINT kLastFunctionKey = 135;  // F24
constexpr UINT kFirstKeypadDigit = 96;  // numeric keypad 0

struct X11Connection {
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

// Leaves the fields null or zero when Qt does not run on X11 or no application exists, so callers
// must test them before use.
X11Connection CurrentX11()
{
    X11Connection x11;
    const auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->display() || !app->connection())
        return x11;
    x11.display = app->display();
    x11.connection = app->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x11.connection)).data;
    x11.root = screen ? screen->root : 0;
    return x11;
}

unsigned XModifiers(UINT modifiers)
{
    unsigned mask = 0;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

void Ungrab(const X11Connection& x11, unsigned keycode, unsigned modifiers)
{
    for (unsigned lock : kLockMasks)
        xcb_ungrab_key(x11.connection, static_cast<xcb_keycode_t>(keycode), x11.root,
                       static_cast<std::uint16_t>(modifiers | lock));
    // xcb only buffers the requests, so without the flush the keys could stay grabbed until
    // something else is sent.
    xcb_flush(x11.connection);
}

} // namespace

// Relies on each range being contiguous in both numberings: 67 ('C') is 2 past 'A' and gives XK_c,
// 115 is 3 past F1 and gives XK_F4. Letters map to the lower-case symbol, and 0 means that the key
// has no mapping here.
unsigned long KeySymOfVirtualKey(UINT virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return XK_0 + (virtualKey - '0');
    if (virtualKey >= kFirstFunctionKey && virtualKey <= kLastFunctionKey)
        return XK_F1 + (virtualKey - kFirstFunctionKey);
    if (virtualKey >= kFirstKeypadDigit && virtualKey <= kFirstKeypadDigit + 9)
        return XK_KP_0 + (virtualKey - kFirstKeypadDigit);
    return 0;
}

// Turns the key presses of the grabbed combinations into WM_HOTKEY for the target window.
class CGlobalHotKeys::CEventFilter : public QAbstractNativeEventFilter {
public:
    explicit CEventFilter(CGlobalHotKeys& owner) : m_owner(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        for (const auto& [id, grab] : m_owner.m_keys) {
            if (grab.keycode == press->detail && grab.modifiers == (press->state & kModifierMask)) {
                PostMessage(m_owner.m_target, WM_HOTKEY, static_cast<WPARAM>(id), 0);
                // Returning true ends the event's handling, so Qt does not also deliver the press
                // as ordinary key input.
                return true;
            }
        }
        return false;
    }

private:
    CGlobalHotKeys& m_owner;
};

CGlobalHotKeys::CGlobalHotKeys(HWND target) : m_target(target) {}

CGlobalHotKeys::~CGlobalHotKeys()
{
    UnregisterAll();
}

bool CGlobalHotKeys::Available()
{
    const X11Connection x11 = CurrentX11();
    return x11.connection && x11.root;
}

bool CGlobalHotKeys::Register(int id, UINT modifiers, UINT virtualKey)
{
    // An id in use is refused rather than replaced; the caller has to unregister it first.
    if (IsRegistered(id))
        return false;
    const X11Connection x11 = CurrentX11();
    const unsigned long keysym = KeySymOfVirtualKey(virtualKey);
    if (!x11.connection || !x11.root || keysym == 0) {
        qCInfo(lcHotKeys) << "hot key" << id << "unavailable: no X11 display";
        return false;
    }
    // Zero means that no key of the current keyboard layout produces this symbol.
    const unsigned keycode = XKeysymToKeycode(x11.display, keysym);
    if (keycode == 0)
        return false;
    const unsigned mask = XModifiers(modifiers);
    bool grabbed = true;
    for (unsigned lock : kLockMasks) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            x11.connection, 1, x11.root, static_cast<std::uint16_t>(mask | lock), static_cast<xcb_keycode_t>(keycode),
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Checking waits for the server's reply, so a conflict is known before Register returns.
        // The error is allocated by xcb and must be freed here. One refused lock combination is
        // enough to fail the whole hot key, since it would otherwise work only in some lock
        // states.
        if (xcb_generic_error_t* error = xcb_request_check(x11.connection, cookie)) {
            free(error);
            grabbed = false;
        }
    }
    if (!grabbed) {
        // Another program holds the combination: nothing of it stays grabbed here.
        Ungrab(x11, keycode, mask);
        qCInfo(lcHotKeys) << "hot key" << id << "is taken by another program";
        return false;
    }
    m_keys[id] = Grab{keycode, mask};
    if (!m_filter) {
        m_filter = std::make_unique<CEventFilter>(*this);
        qGuiApp->installNativeEventFilter(m_filter.get());
    }
    return true;
}

bool CGlobalHotKeys::Unregister(int id)
{
    const auto found = m_keys.find(id);
    if (found == m_keys.end())
        return false;
    const X11Connection x11 = CurrentX11();
    if (x11.connection)
        Ungrab(x11, found->second.keycode, found->second.modifiers);
    // Erased even when X11 is gone and nothing could be ungrabbed; otherwise the loop in
    // UnregisterAll would not end.
    m_keys.erase(found);
    return true;
}

void CGlobalHotKeys::UnregisterAll()
{
    while (!m_keys.empty())
        Unregister(m_keys.begin()->first);
    // Qt keeps a plain pointer to the filter, so it has to be removed before the object is
    // destroyed.
    if (m_filter && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_filter.get());
    m_filter.reset();
}
