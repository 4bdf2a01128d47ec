// Stand-ins for the updater library that fail start-up on purpose: built once without the fifth export
// and once with an update check that reports a swap under way.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT int ApplyPendingUpdate() { return STUB_SWAP_UNDER_WAY; }
STUB_EXPORT void* CreateDataModule() { return nullptr; }
STUB_EXPORT void FreeDataModule() {}
STUB_EXPORT void CreateNewUserForm(int) {}
#if STUB_WITH_FIFTH
STUB_EXPORT unsigned char ShowNewUserForm(char*, char*) { return 0; }
#endif
STUB_EXPORT void FreeNewUserForm() {}
STUB_EXPORT void QueryServer(const char*, char* reply) { reply[0] = '\0'; }
