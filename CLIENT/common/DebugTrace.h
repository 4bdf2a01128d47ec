#pragma once

#include "WinTypes.h"

// Trace lines for a debug viewer program: the viewer is a window titled "VORLAN客户端调试窗口 " (with the
// trailing blank) that receives each line as a copy-data record (data code = the caller's code, data = the
// text's bytes without a terminator, at most 2047 of them). Without a viewer a line costs one look for it
// and is dropped. Any thread may trace. Callers never trace passwords or keys: they pass outside texts as
// arguments, never as the format.

inline constexpr char kDebugWindowTitle[] = "VORLAN客户端调试窗口 ";
inline constexpr int kMaxTraceBytes = 2047;

// True while a viewer listens (a look for its socket, nothing is sent).
bool DebugViewerListening();
void DebugWindowTrace(DWORD code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "login_uid=[%lu],%s" with the signed-in uid and text; formatted only when a viewer listens.
void DebugWindowTraceLogin(DWORD code, const char* text);
