// Loads the library named by its argument, lets it keep a block, unloads it and ends: what the program does
// with the display's GL driver.
#include <cstdio>

#include <dlfcn.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    const auto hold = reinterpret_cast<void (*)()>(::dlsym(library, "HoldABlock"));
    if (!hold)
        return 2;
    hold();
    ::dlclose(library);
    return 0;
}
