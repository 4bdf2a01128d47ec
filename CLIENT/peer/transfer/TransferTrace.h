#pragma once

#include <functional>

// Trace lines of the file transfers and the relayed audio and video. Every line goes to the
// "vorlan.transfer" log category with its prefix ("新传输文件:" or "TCP中转视音频："); a sink, when one is
// set, gets it too with its code (the program hands the lines to its debug window). Any thread may
// trace; outside texts go in as arguments, never as the format.

constexpr int TRANSFER_TRACE_FAILURE = 2;
constexpr int TRANSFER_TRACE_PROGRESS = 3;

using TransferTraceSink = std::function<void(int code, const char* text)>;

void SetTransferTraceSink(TransferTraceSink sink);
void TransferTrace(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AvRelayTrace(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
