#pragma once

#include <atomic>

class CHeldSecret;

// Process-wide state of the program's one session, shared by the main window, the login panel and the
// windows that read it. User-interface thread, except g_bQuitting, which worker loops read.

constexpr int LOGIN_STATUS_SIZE = 16;
constexpr int LOGIN_PASSWORD_SIZE = 128;
constexpr int CLIENT_VERSION_SIZE = 32;

// Set once when the program ends; only ever goes from 0 to 1.
extern std::atomic<int> g_bQuitting;
// 1 once the contact list arrived after the login: closing the main window then hides it.
extern int g_bContactsLoaded;
// The presence keyword the user signs in with ("online", "hide", ...).
extern char g_szLoginStatus[LOGIN_STATUS_SIZE];
// The password of this login, held sealed for the relogins and checked against its verifier.
CHeldSecret& LoginPassword();
// 1 when the account's last login was elsewhere: the stored lists are read again.
extern int g_first_open_list_store;
// The client version text compared with the server's current version.
extern char g_szClientVersion[CLIENT_VERSION_SIZE];
// 1 when the program must start again after it has shut down.
extern int g_bRestartAfterExit;
// Phase of the blinking of waiting items.
extern int g_bBlinkPhase;
