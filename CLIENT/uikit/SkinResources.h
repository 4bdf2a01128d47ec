#pragma once

// Pictures that controls ask for by number; each lives as a file under the program folder.
// Returns the file's path relative to the program folder, or nullptr for an unknown id.
const char* SkinResourcePath(unsigned id);
