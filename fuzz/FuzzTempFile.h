#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A folder of this fuzz run's own for the readers that take a file name, removed when the run ends. It is in
// memory (/dev/shm) where there is one: on a disk, a file written anew for every input waits for the disk at
// its close (ext4 writes out a file truncated and written again), which held these targets to a few hundred
// inputs a second.
inline const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        std::string name = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vor_fuzz_XXXXXX";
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
