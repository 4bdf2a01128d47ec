#pragma once

#include "WinTypes.h"

#include <QLoggingCategory>

#include <cstddef>

// One road for trace lines. Each subsystem traces into a Qt logging category named under "vorlan.trace";
// their debug lines are off unless QT_LOGGING_RULES turns them on ("vorlan.trace.server.debug=true"). The
// handler the program installs hands every line of these categories to the debug viewer while one listens,
// and on to the log only when the rules ask for the category. The viewer is a program's window titled
// "VORLAN客户端调试窗口 " (with the trailing blank) of the same user and data folder that receives each line as a
// copy-data record: data code = the line's code, data = its GBK bytes without a terminator, at most 2047 of
// them, never cut inside a character. Lines go to the viewer from a thread of their own, in order; a viewer
// that does not keep up loses lines, never stalls the tracing thread. Nothing is formatted while neither the
// rules nor a viewer want a line. Any thread may trace.
// Callers never trace passwords or keys: outside texts go in as arguments, never as the format.

inline constexpr char kDebugWindowTitle[] = "VORLAN客户端调试窗口 ";
inline constexpr char kTraceCategoryRoot[] = "vorlan.trace";
inline constexpr int kMaxTraceBytes = 2047;

// Defines a trace category (the name under kTraceCategoryRoot): debug lines off unless the rules say so.
#define VOR_TRACE_CATEGORY(name, id) Q_LOGGING_CATEGORY(name, id, QtInfoMsg)

// "vorlan.trace": lines of no subsystem of their own.
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

// True while a viewer listens (a look for its socket, nothing is sent).
bool DebugViewerListening();
// Whether a line of the category goes anywhere now: the rules turn it on, or a viewer listens.
bool TraceWanted(const QLoggingCategory& category);
// One line into the category with its data code: UTF-8 when it is valid UTF-8, else GBK; cut at
// kMaxTraceBytes.
void TraceText(const QLoggingCategory& category, DWORD code, const char* text, std::size_t length);
void TraceFormat(const QLoggingCategory& category, DWORD code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "login_uid=[%lu],%s" with the signed-in uid and text.
void TraceLogin(const QLoggingCategory& category, DWORD code, const char* text);

// Into lcTrace.
void DebugWindowTrace(DWORD code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Puts the handler that feeds the viewer in front of the one installed now, unless it is there already.
void InstallTraceHandler();
