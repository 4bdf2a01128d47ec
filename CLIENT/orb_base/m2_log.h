#pragma once

#include "m2_sem.h"

#include <cstdio>

// A log file of time-stamped lines at three levels; each record has its own lock.
struct m2_log {
    char path[260];
    FILE* file;
    m2_sem lock;
    char* buffer; // one formatted line
};

int m2_log_init(m2_log* log, const char* path);
m2_log* m2_log_malloc(const char* path);
void m2_log_free(m2_log* log);
void m2_log_destroy(m2_log* log);
void m2_log_printf(m2_log* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void m2_log_notice(m2_log* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void m2_log_warn(m2_log* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void m2_log_error(m2_log* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The process-wide console file ("m2_console.txt" unless set up with another path).
void m2_console_Setup(const char* path);
void m2_console_Free();
void m2_console_Shutdown();
void m2_console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
