/*
 * Holds one event window and one signed-in uid for the protocol handlers, which raise events to
 * the first and compare a message's addressee with the second.
 */
#include "ServerOwner.h"

#include "MessageFields.h"
#include "ServerEvents.h"
#include "WindowTable.h"

namespace {

HWND g_ownerWindow = 0;
std::uint32_t g_loginUid = 0;

} // namespace

void SetServerOwnerWindow(HWND hWnd)
{
    g_ownerWindow = hWnd;
}

HWND GetServerOwnerWindow()
{
    return g_ownerWindow;
}

void RaiseServerEvent(UINT code, const void* record)
{
    if (!g_ownerWindow)
        return;
    SendMessage(g_ownerWindow, WM_SERVER_MESSAGE, code, reinterpret_cast<LPARAM>(record));
}

void SetProtocolLoginUid(std::uint32_t uid)
{
    g_loginUid = uid;
}

std::uint32_t GetProtocolLoginUid()
{
    return g_loginUid;
}

bool IsForLoginUser(const char* msg)
{
    std::uint32_t dst = 0;
    // A failed read ends the test, so dst's initial 0 cannot match a signed-out uid of 0.
    return ReadUintField(msg, "dst", dst) && dst == GetProtocolLoginUid();
}
