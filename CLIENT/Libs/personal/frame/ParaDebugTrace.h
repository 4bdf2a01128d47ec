#pragma once

#include "WinTypes.h"

// Trace lines of the library for a debug viewer: a window titled "VORLAN客户端调试窗口 " (with the trailing
// blank) gets each line as a copy-data record (data code = code, data = the line without its terminator,
// at most 1027 bytes, never cut inside a character). Tracing is off unless the user sets the environment
// variable VORLAN_PARA_TRACE to 1; without a viewer a line is dropped. Texts from peers go in as
// arguments, never as the format.

inline constexpr char kParaDebugWindowTitle[] = "VORLAN客户端调试窗口 ";
inline constexpr int kParaTraceBufferSize = 1028;

bool ParaTraceEnabled();
void ParaDebugTrace(DWORD code, const char* format, ...) __attribute__((format(printf, 2, 3)));
