#pragma once

#include <string>

// The export name of the companion library file, which is loaded the first time any of its exports is asked
// for and kept for the life of the process (what it made may outlive its users). The library is looked for
// in the program's folder, then where the program finds its own libraries. nullptr when the library cannot
// be loaded or lacks the export; each is logged as a warning the first time only.
void* ProgramModuleExport(const std::string& file, const char* name);
