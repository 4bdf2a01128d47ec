#pragma once

#include <cstddef>

// The password of the current login, held process-wide, and the masked copy that the login panel
// shows in its password box instead of the remembered password. User-interface thread only.

constexpr int HELD_PASSWORD_MAX_LEN = 19;
// Room for the protected stored form of a password.
constexpr int STORED_PASSWORD_SIZE = 128;

// Holds a password of 1 to 19 characters (length must match) and writes its protected stored form
// (never the clear text) into out. 0 for a bad password or when it cannot be protected.
int StorePasswordCopy(const char* password, int length, char* out, std::size_t outSize, int* outLength);

// The password from a stored form; 0 ("no stored password") for anything that does not unprotect.
int ReadStoredPassword(const char* stored, char* out, std::size_t outSize, int* outLength);

// Holds the password, copies it to out and, with makeMask 1, makes a new display mask of the same
// length in maskOut (random printable bytes, unrelated to the password).
int StorePasswordMasked(const char* password, int length, char* out, std::size_t outSize, int* outLength,
                        int makeMask, char* maskOut, std::size_t maskOutSize, int* outMaskLength);

// The password the user means from the password box text: positions still showing the mask keep the
// held password's byte, typed-over positions take the box's byte. Without a mask the box text is taken.
int PasswordFromMask(const char* boxText, int boxLength, char* out, std::size_t outSize, int* outLength);

// Forgets the held password and the mask.
void ClearHeldPassword();
