// A library that keeps a block in a global of its own until it is unloaded, as a GL driver keeps its
// per-display state.
#include <cstdlib>
#include <cstring>

namespace {

void* g_held = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) void HoldABlock()
{
    g_held = std::malloc(112);
    std::memset(g_held, 0, 112);
}
