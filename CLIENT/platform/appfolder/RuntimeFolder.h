#pragma once

#include <string>

// The folder of this user's runtime files (the local sockets through which other copies of the program and
// the debug viewer reach a window), ending in '/': "vorlan/" in $XDG_RUNTIME_DIR when that folder is the
// user's own and closed to everyone else, else "vorlan-<uid>/" in the temporary folder. It is made with mode
// 0700 when missing, and an own folder that others may enter is closed again. A folder that is another
// user's, a link or no folder is refused: the answer is then empty and the reason logged once.
std::string GetRuntimeFolder();

// Why folder cannot hold runtime files: it is missing, a link, no folder, another user's, or open to others.
// Empty when it can.
std::string PrivateFolderProblem(const std::string& folder);
