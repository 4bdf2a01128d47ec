/*
 * Both calls set the same trace switch, on or off.
 */
#include "ServerTraceRoute.h"

#include "ServerTrace.h"

void RouteServerTraceToViewer()
{
    SetServerTraceOn(true);
}

void EndServerTraceRoute()
{
    SetServerTraceOn(false);
}
