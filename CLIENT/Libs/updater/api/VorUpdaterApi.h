#pragma once

// The updater library's exports, in the order the program binds them (1 to 7). The library is loaded by
// file name with dlopen; each export is found by its name with dlsym.

inline constexpr char kUpdaterLibraryFile[] = "libVorUpdater.so";
// The update copy of the program, run from "Update/" of a data folder with no libraries beside it; the
// program that starts it names itself as the first parameter.
inline constexpr char kUpdateCopyFile[] = "UpdateVorlan";

// 1: non-zero when an update swap goes on in another process; the program must then end at once.
using PFN_ApplyPendingUpdate = int (*)();
// 2: creates the data module (its background services); the result is not used by the program.
using PFN_CreateDataModule = void* (*)();
// 3: frees the data module when it exists.
using PFN_FreeDataModule = void (*)();
// 4: prepares the registration form with the main window (a window handle) as owner.
using PFN_CreateNewUserForm = void (*)(int ownerWindow);
// 5: shows the registration form; 1 and the new number and password (each at most 99 bytes and a zero,
// in 100-byte buffers) when an account was made, else 0.
using PFN_ShowNewUserForm = unsigned char (*)(char* number, char* password);
// 6: frees the registration form when it exists.
using PFN_FreeNewUserForm = void (*)();
// 7: the shop query: text (zero-terminated) to the server; the answer (at most 64 bytes and a zero)
// into reply, empty when there is none.
using PFN_QueryServer = void (*)(const char* text, char* reply);

inline constexpr int kUpdaterExportCount = 7;
inline constexpr const char* kUpdaterExportNames[kUpdaterExportCount] = {
    "ApplyPendingUpdate", "CreateDataModule", "FreeDataModule", "CreateNewUserForm",
    "ShowNewUserForm",    "FreeNewUserForm",  "QueryServer",
};
