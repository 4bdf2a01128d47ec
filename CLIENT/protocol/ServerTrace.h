#pragma once

#include <functional>

// The login trace of the connection: outgoing (data code 2) and incoming (data code 3) messages and the
// connect line. Off unless a sink is set; "passwd" values never reach the sink.

constexpr int SERVER_TRACE_SENT = 2;
constexpr int SERVER_TRACE_RECEIVED = 3;

using ServerTraceSink = std::function<void(int dataCode, const char* text)>;
// Whether anyone reads the lines now; nothing is formatted while it says no.
using ServerTraceGate = std::function<bool()>;

// An empty sink switches tracing off; an empty gate lets every line through.
void SetServerTraceSink(ServerTraceSink sink, ServerTraceGate gate = {});
bool ServerTraceEnabled();
// Writes the text with every "passwd" value replaced by asterisks.
void ServerTraceMessage(int dataCode, const char* msg, int length);
void ServerTraceText(int dataCode, const char* text);
