#include "VorUpdaterApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Fn>
Fn Export(void* library, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

} // namespace

// The library as the program loads it: by file name, each export by its name.
TEST(UpdaterExportsTest, WithoutADataModuleTheShopQueryAnswersEmptyAtOnce)
{
    const std::string path = std::string(VOR_BIN_DIR) + "/" + kUpdaterLibraryFile;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto query = Export<PFN_QueryServer>(library, "QueryServer");
    const auto freeModule = Export<PFN_FreeDataModule>(library, "FreeDataModule");
    ASSERT_NE(query, nullptr);
    ASSERT_NE(freeModule, nullptr);

    freeModule();
    char reply[65];
    std::memset(reply, 'x', sizeof reply);
    query("52\tshop", reply);
    EXPECT_EQ(reply[0], '\0');
    query("52\tshop", nullptr);
    dlclose(library);
}

// Every start of the program loads the library, few download from the web: libcurl and the TLS, LDAP and SSH
// libraries it brings wait for the first web download. Run in a fresh process, as other tests here download.
TEST(UpdaterExportsTest, LoadingTheLibraryLoadsNoWebLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string path = std::string(VOR_BIN_DIR) + "/" + kUpdaterLibraryFile;
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            const bool webLibrary = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            std::_Exit(!library ? 2 : webLibrary ? 3 : 0);
        },
        testing::ExitedWithCode(0), "");
}
