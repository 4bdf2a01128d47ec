#pragma once

// Trace lines of the peer transport, in the trace category "vorlan.trace.peer" (see DebugTrace.h), each
// behind the signed-in uid; failures are warnings of the "vorlan.peer" category as well. Any thread may
// trace. Outside texts go in as arguments, never as the format.

constexpr int PEER_TRACE_FAILURE = 2;
constexpr int PEER_TRACE_PROGRESS = 3;

void PeerTrace(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
