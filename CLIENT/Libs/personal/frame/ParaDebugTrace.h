#pragma once

#include "WinTypes.h"

// Trace lines of the library, in the trace category "vorlan.trace.para" (see DebugTrace.h): at most 1027
// bytes, never cut inside a character. On when the user sets the environment variable VORLAN_PARA_TRACE
// to 1 (the lines then reach a listening debug viewer) or when the logging rules turn the category on.
// Texts from peers go in as arguments, never as the format.

inline constexpr int kParaTraceBufferSize = 1028;

bool ParaTraceEnabled();
void ParaDebugTrace(DWORD code, const char* format, ...) __attribute__((format(printf, 2, 3)));
