#pragma once

#include "WinTypes.h"
#include "WindowReceiver.h"

class QObject;

// The process-wide table of live windows. A window registers with the Qt object whose thread it lives on;
// messages posted to it and its timers are delivered on that thread. Register and unregister a window on
// its own thread; a handle that is gone (or never was) swallows messages and timers, as on Windows.

HWND RegisterWindow(IWindowReceiver& receiver, QObject& owner);
void UnregisterWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// The Qt object the window registered with (the window itself, for a widget); null for a dead handle.
QObject* WindowObject(HWND hWnd);

// Calls the window's OnWindowMessage and returns its answer; 0 for a dead handle. From another thread
// the call is carried to the window's thread and waits there for the answer, so the window's thread
// must not itself be waiting for the caller.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message on the window's thread. FALSE for a dead handle.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Starts or restarts the window's timer nIDEvent (period clamped to 10 ms .. 0x7FFFFFFF ms, as on Windows);
// it fires OnTimer(nIDEvent) until killed or until the window goes. Call on the window's thread.
// Returns a nonzero value on success, nIDEvent itself when it is nonzero, and 0 on failure.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse);
BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent);

// Holds a window's place in the table for the lifetime of the window object (make it a member).
class CWindowRegistration {
public:
    CWindowRegistration(IWindowReceiver& receiver, QObject& owner) : m_hWnd(RegisterWindow(receiver, owner)) {}
    ~CWindowRegistration() { UnregisterWindow(m_hWnd); }
    CWindowRegistration(const CWindowRegistration&) = delete;
    CWindowRegistration& operator=(const CWindowRegistration&) = delete;

    HWND hwnd() const { return m_hWnd; }

private:
    HWND m_hWnd;
};
