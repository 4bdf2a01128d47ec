#pragma once

// Reads a name (echoed) or a password (shown as "*") from the console, key by key. At most 128
// characters are kept; trailing white space is dropped; buffer holds size bytes.
void m2_TTY_GetLoginName(const char* prompt, char* buffer, int size);
void m2_TTY_GetPassword(char* buffer, int size);
