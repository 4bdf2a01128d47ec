#pragma once

// The login trace of the connection: outgoing (data code 2) and incoming (data code 3) messages and the
// connect line, in the trace category "vorlan.trace.server" (see DebugTrace.h), each line behind the
// signed-in uid. Off until the program switches it on, and then formatted only while the category is
// wanted; "passwd" values never reach a line.

constexpr int SERVER_TRACE_SENT = 2;
constexpr int SERVER_TRACE_RECEIVED = 3;

void SetServerTraceOn(bool on);
bool ServerTraceEnabled();
// Traces the text with every "passwd" value replaced by asterisks.
void ServerTraceMessage(int dataCode, const char* msg, int length);
void ServerTraceText(int dataCode, const char* text);
