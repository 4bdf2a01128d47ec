#pragma once

// The server connections' trace lines go to the debug viewer while the route is on; they are formatted only
// while a viewer listens.
void RouteServerTraceToViewer();
void EndServerTraceRoute();
