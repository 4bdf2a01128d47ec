/*
 * Runs the runtime, the registry entries and the GUID text form together against real shared
 * libraries built beside the tests. The plug-in tests register the library, create objects by
 * class id and then ask CoLoadedLibraries whether it is still loaded. Loaded modules belong to
 * process-wide state, so a test that loads the plug-in also releases its objects and locks and
 * frees it, or later checks that it is not loaded would fail.
 */
#include "ComRegistration.h"
#include "ComRuntime.h"
#include "Registry.h"
#include "TestCounter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

namespace {

// Resolves links so the result can be compared with the path that registration writes. When
// realpath fails, for instance on a missing file, the unresolved path is used.
std::string BinFile(const char* name)
{
    char resolved[PATH_MAX];
    const std::string path = std::string(VOR_BIN_DIR) + "/" + name;
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

const std::string kPlugin = BinFile("plat_com_test_plugin.so");
const std::string kBarePlugin = BinFile("plat_com_bare_plugin.so");

bool IsLoaded(const std::string& path)
{
    const auto loaded = CoLoadedLibraries();
    return std::find(loaded.begin(), loaded.end(), path) != loaded.end();
}

TEST(GuidTest, TextFormRoundTripsAndOnlyTheExactFormIsRead)
{
    const CLSID animator = {0x52ACE402, 0x3B66, 0x424D, {0x97, 0x45, 0xF7, 0xF2, 0xEB, 0x82, 0xC8, 0xBC}};
    EXPECT_EQ(GuidToString(animator), "{52ACE402-3B66-424D-9745-F7F2EB82C8BC}");
    GUID read{};
    ASSERT_TRUE(GuidFromString("{52ace402-3b66-424d-9745-f7f2eb82c8bc}", &read));
    EXPECT_EQ(read, animator);

    // In order: empty, no braces, one digit short, one digit too many, a plus for a dash, a G
    // among the digits, and no closing brace.
    const char* bad[] = {"", "52ACE402-3B66-424D-9745-F7F2EB82C8BC", "{52ACE402-3B66-424D-9745-F7F2EB82C8B}",
                         "{52ACE402-3B66-424D-9745-F7F2EB82C8BCC}", "{52ACE402+3B66-424D-9745-F7F2EB82C8BC}",
                         "{52ACE40G-3B66-424D-9745-F7F2EB82C8BC}", "{52ACE402-3B66-424D-9745-F7F2EB82C8BC"};
    for (const char* text : bad) {
        GUID untouched = animator;
        EXPECT_FALSE(GuidFromString(text, &untouched)) << text;
        // A failed read must leave the caller's value alone.
        EXPECT_EQ(untouched, animator);
    }
}

TEST(ComTest, RegisteringAPluginWritesItsPathAndUnregisteringRemovesIt)
{
    vortest::TempHome home;
    ASSERT_EQ(ComRegisterServer(kPlugin), S_OK);
    const std::string key = ComClassKey(CLSID_TestCounter);
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, key + "\\InprocServer32", ""), kPlugin);
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(RegGetString(RegHive::ClassesRoot, key + "\\ProgID", ""), kTestCounterProgId);
    CLSID fromProgId{};
    ASSERT_EQ(CLSIDFromProgID(kTestCounterProgId, &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, CLSID_TestCounter);
    // Registering loads the plug-in only for the call.
    EXPECT_FALSE(IsLoaded(kPlugin));

    ASSERT_EQ(ComUnregisterServer(kPlugin), S_OK);
    EXPECT_FALSE(RegKeyExists(RegHive::ClassesRoot, key));
    EXPECT_EQ(CLSIDFromProgID(kTestCounterProgId, &fromProgId), CO_E_CLASSSTRING);
    // Non-null beforehand, so the check below proves that the failed call cleared it.
    void* object = &fromProgId;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(ComTest, ObjectsOfARegisteredPluginKeepItLoadedUntilReleased)
{
    vortest::TempHome home;
    ASSERT_EQ(ComRegisterServer(kPlugin), S_OK);

    ComPtr<ITestCounter> first;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter, first.ReceiveVoid()), S_OK);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Next(), 1);
    EXPECT_EQ(first->Next(), 2);
    ComPtr<ITestCounter> second;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter, second.ReceiveVoid()), S_OK);
    // Starts again at 1, because the count belongs to the object and not to the plug-in.
    EXPECT_EQ(second->Next(), 1);
    // Two creations leave one entry: the second found the path already in the module table.
    EXPECT_EQ(CoLoadedLibraries(), std::vector<std::string>{kPlugin});

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, unknown.ReceiveVoid()), S_OK);
    // COM identity: asking for IUnknown yields the same pointer, which holds here because the
    // object has a single interface.
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(first.Get()));
    void* none = &unknown;
    EXPECT_EQ(first->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    first.Reset();
    unknown.Reset();
    // The second object still lives, so the plug-in answers S_FALSE and stays.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(kPlugin));
    second.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(kPlugin));
}

TEST(ComTest, AFactoryLockKeepsThePluginLoaded)
{
    vortest::TempHome home;
    ASSERT_EQ(ComRegisterServer(kPlugin), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, aggregated.ReceiveVoid()), CLASS_E_NOAGGREGATION);
    factory->LockServer(TRUE);
    // Gives up the factory reference, leaving the LockServer count as the one thing that holds the
    // plug-in.
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(kPlugin));

    // The plug-in's factory is static, so a newly fetched pointer reaches the same lock counter
    // and can undo the earlier lock.
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    factory->LockServer(FALSE);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(kPlugin));
}

TEST(ComTest, UnusablePluginsGiveTheirOwnResultCodes)
{
    vortest::TempHome home;
    struct Case {
        const char* what;
        std::string path;
        HRESULT create;
        HRESULT registerResult;
    };
    // The first two paths fail in dlopen. The third loads but lacks the exports, which gives the
    // other code.
    const Case cases[] = {
        {"missing file", home.file("gone.so").toStdString(), CO_E_DLLNOTFOUND, CO_E_DLLNOTFOUND},
        {"not a library", kBarePlugin + ".absent", CO_E_DLLNOTFOUND, CO_E_DLLNOTFOUND},
        {"no entry points", kBarePlugin, CO_E_ERRORINDLL, CO_E_ERRORINDLL},
    };
    const std::string key = ComClassKey(CLSID_TestCounter) + "\\InprocServer32";
    for (const Case& c : cases) {
        // Written directly, as these files cannot register themselves.
        ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, key, "", c.path));
        void* object = &home;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter, &object), c.create) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        EXPECT_EQ(ComRegisterServer(c.path), c.registerResult) << c.what;
        EXPECT_FALSE(IsLoaded(c.path)) << c.what;
    }
}

// A class of the program itself, counting the objects it made.
class CLocalFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counts without ever deleting, so the factory can live on the test's stack and its count be
    // read after the last release.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override
    {
        ++made;
        *object = nullptr;
        // A failure chosen to show which factory was asked: the plug-in would have made an object.
        return E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    std::atomic<ULONG> refs{0};
    int made = 0;
};

TEST(ComTest, TheProgramsOwnClassesComeBeforeRegisteredPlugins)
{
    vortest::TempHome home;
    ASSERT_EQ(ComRegisterServer(kPlugin), S_OK);
    CLocalFactory local;
    ASSERT_EQ(CoRegisterClassObject(CLSID_TestCounter, &local), S_OK);
    EXPECT_EQ(local.refs, 1u);

    void* object = nullptr;
    // The count goes from the table's 1 to 2 for the lookup and 3 for the query, and is back at 1
    // when the call returns.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter, &object), E_OUTOFMEMORY);
    EXPECT_EQ(local.made, 1);
    EXPECT_FALSE(IsLoaded(kPlugin));

    ASSERT_EQ(CoRevokeClassObject(CLSID_TestCounter), S_OK);
    EXPECT_EQ(local.refs, 0u);
    EXPECT_EQ(CoRevokeClassObject(CLSID_TestCounter), E_INVALIDARG);
    ComPtr<ITestCounter> counter;
    // With the table entry gone, the same id now reaches the registered plug-in, and made stays at
    // 1.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter, counter.ReceiveVoid()), S_OK);
    EXPECT_EQ(local.made, 1);
    counter.Reset();
    CoFreeUnusedLibraries();
}

} // namespace
