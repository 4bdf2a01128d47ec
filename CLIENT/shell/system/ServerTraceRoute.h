#pragma once

// The server connections' trace lines are on while the main window lives; they are formatted only while
// their category is wanted (a debug viewer listens, or the logging rules ask for it).
void RouteServerTraceToViewer();
void EndServerTraceRoute();
