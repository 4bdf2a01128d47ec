#pragma once

#include "WinTypes.h"

#include <cstdint>

// The process-wide receiver of server events (the login panel, the registration wizard, then the main
// window) and the uid that handlers check "dst" against. User-interface thread only.

void SetServerOwnerWindow(HWND hWnd);
HWND GetServerOwnerWindow();

// Sends WM_SERVER_MESSAGE (code, record) to the owner window and waits for it; dropped without an owner.
void RaiseServerEvent(UINT code, const void* record);

// The signed-in user's uid as the protocol handlers see it; 0 while nobody is signed in.
void SetProtocolLoginUid(std::uint32_t uid);
std::uint32_t GetProtocolLoginUid();
// True when the message's "dst" is there and is the signed-in user's uid.
bool IsForLoginUser(const char* msg);
