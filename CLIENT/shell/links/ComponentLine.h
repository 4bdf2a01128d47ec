#pragma once

// Protocol lines that the peer components (transfer engine, reachability check, media relay) build
// themselves and hand to the main window for the server connection.

// Whether text is exactly one whole command message of at most the protocol's length, nothing before
// or after it.
bool IsWholeCommandLine(const char* text);
// Writes a whole command line to the server; a malformed or oversized one is refused and logged. The
// bytes written, 0 when refused or not written.
int SendComponentLine(const char* text);
