#pragma once

// Trace lines of the file transfers and the relayed audio and video, in the trace category
// "vorlan.trace.transfer" (see DebugTrace.h) with their prefix ("新传输文件:" or "TCP中转视音频："); failures
// are warnings of the "vorlan.transfer" category as well. Any thread may trace; outside texts go in as
// arguments, never as the format.

constexpr int TRANSFER_TRACE_FAILURE = 2;
constexpr int TRANSFER_TRACE_PROGRESS = 3;

void TransferTrace(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether progress lines are read now: the category is switched on, or a viewer listens (looked for on
// disk at most every quarter second). A caller with a line per datagram asks once per batch.
bool TransferTraceWanted();
void AvRelayTrace(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
