#pragma once

#include <functional>

// Trace lines of the peer transport. Every line goes to the "vorlan.peer" log category; a sink, when one
// is set, gets it too with its code (the program hands the lines to its debug window). Any thread may
// trace. Outside texts go in as arguments, never as the format.

constexpr int PEER_TRACE_FAILURE = 2;
constexpr int PEER_TRACE_PROGRESS = 3;

using PeerTraceSink = std::function<void(int code, const char* text)>;

// An empty sink sends the lines to the log category only.
void SetPeerTraceSink(PeerTraceSink sink);
void PeerTrace(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
