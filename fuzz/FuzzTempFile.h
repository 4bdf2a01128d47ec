#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A folder of this fuzz run's own for the readers that take a file name; it is removed when the run ends.
inline const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        std::string name = "/tmp/vor_fuzz_XXXXXX";
        if (!::mkdtemp(name.data()))
            std::abort();
        static const std::string removeAtExit = name;
        std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
        return name + "/";
    }();
    return folder;
}

// Writes bytes to name in that folder and returns the file's path.
inline std::string WriteFuzzFile(const std::string& name, const std::string& bytes)
{
    const std::string path = FuzzFolder() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}
