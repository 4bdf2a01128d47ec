/*
 * Tests the plug-in module from outside, through the class registry and COM calls only. A test
 * registers the module or writes a registry key for it, creates objects by class ID and uses them
 * through their interfaces. The fixture then frees unused libraries and checks that the module is
 * gone, so a test must have released its objects by the time its body ends.
 */
#include "ComRegistration.h"
#include "ComRuntime.h"
#include "IAnimatorFace.h"
#include "PictureFiles.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace picturetest;

namespace {

const std::string kPlugin = std::string(VOR_BIN_DIR) + "/" + kAnimatorFaceModuleName;
// Spelled with "424D", while the CLSID values expected below contain "424d". Those values are
// compared exactly, so the two spellings are not interchangeable there.
const std::string kClassKey = "CLSID\\{52ACE402-3B66-424D-9745-F7F2EB82C8BC}";

// Looks for the module name inside the loaded paths, so the folder does not matter.
bool PluginLoaded()
{
    const auto loaded = CoLoadedLibraries();
    return std::any_of(loaded.begin(), loaded.end(),
                       [](const std::string& path) { return path.find(kAnimatorFaceModuleName) != std::string::npos; });
}

class VorimgPlugin : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Unloading comes first, then the check; an interface pointer leaked by a test would keep
        // the module loaded and fail here.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(PluginLoaded());
    }

    // A new fixture is built for each test, and the tests count on starting with the class
    // unregistered. As a member it outlasts TearDown.
    vortest::TempHome home;
};

// The view-change sink of a container that only counts.
class CountingSink final : public IAdviseSink {
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the sink lives on the test's stack and must not be deleted by a
    // release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void OnViewChange(DWORD aspect, LONG) override { changes += aspect == DVASPECT_CONTENT ? 1 : 0; }

    int changes = 0;
};

} // namespace

TEST_F(VorimgPlugin, RegistersTheClassAndItsProgIds)
{
    ComPtr<IAnimatorFace> face;
    // Shows that the class is unknown at first, so later success comes from the registration.
    EXPECT_EQ(CoCreateInstance(CLSID_AnimatorFace, nullptr, IID_IAnimatorFace, face.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    // A stale entry of an earlier registration goes with the class key.
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, kClassKey + "\\Control", "", "stale"));
    ASSERT_EQ(ComRegisterServer(kPlugin), S_OK);

    const struct {
        std::string key;
        const char* name;
        std::string value;
    } entries[] = {
        { "Vorimg.AnimatorFace.1", "", "AnimatorFace Class" },
        { "Vorimg.AnimatorFace.1\\CLSID", "", "{52ACE402-3B66-424d-9745-F7F2EB82C8BC}" },
        { "Vorimg.AnimatorFace", "", "AnimatorFace Class" },
        { "Vorimg.AnimatorFace\\CLSID", "", "{52ACE402-3B66-424d-9745-F7F2EB82C8BC}" },
        { "Vorimg.AnimatorFace\\CurVer", "", "Vorimg.AnimatorFace.1" },
        { kClassKey, "", "AnimatorFace Class" },
        { kClassKey + "\\ProgID", "", "Vorimg.AnimatorFace.1" },
        { kClassKey + "\\VersionIndependentProgID", "", "Vorimg.AnimatorFace" },
        { kClassKey + "\\Programmable", "", "" },
        { kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment" },
        { kClassKey + "\\TypeLib", "", "{9E6FDEAB-5BD9-4592-B471-5F9D913E37FF}" },
    };
    for (const auto& entry : entries)
        EXPECT_EQ(RegGetString(RegHive::ClassesRoot, entry.key, entry.name), entry.value) << entry.key;
    // The module path depends on the build folder, so only its form is checked: absolute and
    // ending in the module's file name.
    const auto path = RegGetString(RegHive::ClassesRoot, kClassKey + "\\InprocServer32", "");
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->starts_with("/"));
    EXPECT_TRUE(path->ends_with("/Vorimg.so"));
    EXPECT_FALSE(RegKeyExists(RegHive::ClassesRoot, kClassKey + "\\Control"));

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kAnimatorFaceProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_AnimatorFace);

    ASSERT_EQ(ComUnregisterServer(kPlugin), S_OK);
    // Unregistering must remove the ProgID keys as well as the class key with its subkeys.
    for (const auto& entry : entries)
        EXPECT_FALSE(RegKeyExists(RegHive::ClassesRoot, entry.key)) << entry.key;
}

// What start-up does: creation fails while the class is not registered; after registering, it works.
TEST_F(VorimgPlugin, MadeByClassIdOnceRegistered)
{
    PictureFiles files;
    ComPtr<IAnimatorFace> face;
    ASSERT_EQ(CoCreateInstance(CLSID_AnimatorFace, nullptr, IID_IAnimatorFace, face.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(ComRegisterServer(kPlugin), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AnimatorFace, nullptr, IID_IAnimatorFace, face.ReceiveVoid()), S_OK);
    EXPECT_TRUE(PluginLoaded());

    const std::u16string path = files.Gif("a.gif", { 0, 4 }, 32, 32).toStdU16String();
    ASSERT_EQ(face->put_FileName(path.c_str()), S_OK);
    std::u16string name;
    ASSERT_EQ(face->get_FileName(&name), S_OK);
    EXPECT_EQ(name, path);
    ComPtr<IViewObject2> view;
    ASSERT_EQ(face->QueryInterface(IID_IViewObject2, view.ReceiveVoid()), S_OK);
    SIZEL extent;
    ASSERT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, &extent), S_OK);
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    // The expected extent is one pixel wider than the picture: 32 pixels give the himetric size of
    // 33 at the screen's resolution.
    EXPECT_EQ(extent.cx, PixelsToHimetric(33, dpi));

    // The plug-in runs its own timer on the program's event loop.
    CountingSink sink;
    view->SetAdvise(DVASPECT_CONTENT, 0, &sink);
    // Waiting this way keeps the event loop running, which the timer needs. Two changes show that
    // it repeats; the wait gives up after 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink.changes >= 2; }, 10000));

    CoFreeUnusedLibraries();
    EXPECT_TRUE(PluginLoaded()); // objects keep it loaded
    // Both pointers are released here, while the sink still exists. The sink was declared after
    // them and would otherwise be destroyed first.
    view.Reset();
    face.Reset();
}

// The registry entry leads an unrelated class ID to this module, so loading succeeds and the
// refusal comes from the module itself. That is why the error is CLASS_E_CLASSNOTAVAILABLE and not
// REGDB_E_CLASSNOTREG.
TEST_F(VorimgPlugin, OtherClassIdsAreNotServed)
{
    const CLSID other = {0x0BADF00D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_TRUE(RegSetString(RegHive::ClassesRoot, ComClassKey(other) + "\\InprocServer32", "", kPlugin));
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(other, nullptr, IID_IUnknown, object.ReceiveVoid()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(object);
}
