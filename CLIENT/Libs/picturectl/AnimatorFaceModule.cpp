/*
 * Gives the module its class factory, its unload test and its registry entries. Creation runs
 * through one shared factory, whose outstanding references and server locks are counted in
 * g_locks, while the objects count themselves; the unload test needs both counts at zero.
 * Registration and removal work on the same three keys under the classes root: the versioned
 * ProgID, the independent ProgID and the class id.
 */
#include "AnimatorFaceModule.h"

#include "AnimatorFace.h"
#include "ComObject.h"
#include "ComRegistration.h"
#include "Registry.h"

#include <atomic>
#include <string>

namespace {

constexpr const char* kClassName = "AnimatorFace Class";
// The class id as the registry entries spell it.
constexpr const char* kClassIdText = "{52ACE402-3B66-424d-9745-F7F2EB82C8BC}";
constexpr const char* kTypeLibText = "{9E6FDEAB-5BD9-4592-B471-5F9D913E37FF}";

// References handed out beyond the factory's own, and server locks; both keep the module loaded.
std::atomic<int> g_locks{ 0 };

bool SetClassesRoot(const std::string& key, const char* name, const std::string& value)
{
    return RegSetString(RegHive::ClassesRoot, key, name, value);
}

} // namespace

IClassFactory* AnimatorFaceClassFactory()
{
    // A function-local static, so it is built on the first call and later calls return the same
    // factory.
    static ComModuleFactory<AnimatorFace> factory(g_locks);
    return &factory;
}

HRESULT AnimatorFaceGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return ComGetClassObject(CLSID_AnimatorFace, *AnimatorFaceClassFactory(), clsid, iid, object);
}

HRESULT AnimatorFaceCanUnloadNow()
{
    // The two counts cover different holders: a client may keep an object after dropping the
    // factory, or the factory without having any object.
    return AnimatorFace::LiveObjects() == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

HRESULT AnimatorFaceRegister(const void* moduleAddress)
{
    const std::string path = ComModulePath(moduleAddress);
    if (path.empty())
        return SELFREG_E_CLASS;
    const std::string progId = kAnimatorFaceProgId;
    const std::string independent = kAnimatorFaceIndependentProgId;
    const std::string classKey = ComClassKey(CLSID_AnimatorFace);
    // Clears the old class key so that no stale subkey survives. The ProgID keys are just written
    // over.
    RegDeleteTree(RegHive::ClassesRoot, classKey);
    // The && chain ends at the first failed write; entries written before it stay in the registry.
    const bool ok = SetClassesRoot(progId, "", kClassName) && SetClassesRoot(progId + "\\CLSID", "", kClassIdText) &&
        SetClassesRoot(independent, "", kClassName) && SetClassesRoot(independent + "\\CLSID", "", kClassIdText) &&
        SetClassesRoot(independent + "\\CurVer", "", progId) && SetClassesRoot(classKey, "", kClassName) &&
        SetClassesRoot(classKey + "\\ProgID", "", progId) &&
        SetClassesRoot(classKey + "\\VersionIndependentProgID", "", independent) &&
        SetClassesRoot(classKey + "\\Programmable", "", "") &&
        SetClassesRoot(classKey + "\\InprocServer32", "", path) &&
        SetClassesRoot(classKey + "\\InprocServer32", "ThreadingModel", "Apartment") &&
        SetClassesRoot(classKey + "\\TypeLib", "", kTypeLibText);
    return ok ? S_OK : SELFREG_E_CLASS;
}

// Deletion results are not looked at, so unregistering a class that was not registered also
// answers S_OK.
HRESULT AnimatorFaceUnregister()
{
    RegDeleteTree(RegHive::ClassesRoot, kAnimatorFaceProgId);
    RegDeleteTree(RegHive::ClassesRoot, kAnimatorFaceIndependentProgId);
    RegDeleteTree(RegHive::ClassesRoot, ComClassKey(CLSID_AnimatorFace));
    return S_OK;
}
