/*
 * Installs a writer and a listener check as the server trace sink, and later clears it again.
 */
#include "ServerTraceRoute.h"

#include "DebugTrace.h"
#include "ServerTrace.h"

void RouteServerTraceToViewer()
{
    SetServerTraceSink([](int code, const char* text) { DebugWindowTraceLogin(static_cast<DWORD>(code), text); },
                       [] { return DebugViewerListening(); });
}

void EndServerTraceRoute()
{
    SetServerTraceSink({});
}
