#pragma once

#include <string>

// The export name of the companion library file, which is loaded the first time any of its exports is asked
// for and kept for the life of the process (what it made may outlive its users). The library is looked for
// in the program's folder, then where the program finds its own libraries. nullptr when the library cannot
// be loaded or lacks the export; each is logged as a warning the first time only.
void* ProgramModuleExport(const std::string& file, const char* name);

// Sets slot to the export of that name as its own function type; false when there is none.
template <typename Function> bool ResolveProgramModuleExport(const std::string& file, const char* name, Function& slot)
{
    slot = reinterpret_cast<Function>(ProgramModuleExport(file, name));
    return slot != nullptr;
}
