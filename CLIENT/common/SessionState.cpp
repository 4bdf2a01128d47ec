/*
 * Defines the session's shared variables with their starting values and builds the held password
 * on the first LoginPassword() call.
 */
#include "SessionState.h"

#include "HeldSecret.h"

std::atomic<int> g_bQuitting{0};
int g_bContactsLoaded = 0;
char g_szLoginStatus[LOGIN_STATUS_SIZE] = "online";
int g_first_open_list_store = 0;
char g_szClientVersion[CLIENT_VERSION_SIZE] = "c1.00.011057";
int g_bRestartAfterExit = 0;
int g_bBlinkPhase = 0;

CHeldSecret& LoginPassword()
{
    static CHeldSecret held;
    return held;
}
