/*
 * Turns a class id into a factory and a factory into an object. CoCreateInstance goes through
 * CoGetClassObject, which asks the program's own factory table, then reads a plug-in path from the
 * registry and has UseModule load that library or find it among those already loaded. Both tables
 * live in one process-wide state behind one mutex that is not recursive, so code that may call
 * back into the runtime has to run with the lock released. Registering or unregistering a plug-in
 * file takes a separate route that loads the library for a single call and leaves the module table
 * alone.
 */
#include "ComRuntime.h"

#include "ComRegistration.h"
#include "Registry.h"

#include <QtGlobal>

#include <algorithm>
#include <dlfcn.h>
#include <mutex>

namespace {

struct LoadedModule {
    std::string path;
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    // Null when the library lacks the export; CoFreeUnusedLibraries then never picks the module
    // for unloading.
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct ComRuntimeState {
    std::mutex lock;
    // Holds one reference per entry and at most one entry per class id, as registering an id again
    // replaces its factory.
    std::vector<std::pair<CLSID, IUnknown*>> classes;
    std::vector<LoadedModule> modules;
};

// Never destroyed: plug-ins and objects may still be in use while static objects are torn down.
ComRuntimeState& State()
{
    static auto* state = new ComRuntimeState;
    return *state;
}

void* OpenLibrary(const std::string& path)
{
    // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
    // RTLD_LOCAL keeps its symbols out of the lookup for other libraries, which matters because
    // plug-ins export the same entry names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        qWarning("com: cannot load %s: %s", path.c_str(), why ? why : "unknown error");
    }
    return handle;
}

template <class Fn>
Fn FindEntry(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// The plug-in at path, loaded on first use; the result code says why when it cannot be used.
HRESULT UseModule(const std::string& path, DllGetClassObjectFn* getClassObject)
{
    ComRuntimeState& state = State();
    {
        // The lock covers just this search: dlopen runs the library's static initialisers, and one
        // that called back into the runtime would deadlock if the mutex were still held.
        std::lock_guard guard(state.lock);
        for (const LoadedModule& module : state.modules) {
            if (module.path == path) {
                *getClassObject = module.getClassObject;
                return S_OK;
            }
        }
    }
    LoadedModule loaded;
    loaded.path = path;
    loaded.handle = OpenLibrary(path);
    if (!loaded.handle)
        return CO_E_DLLNOTFOUND;
    loaded.getClassObject = FindEntry<DllGetClassObjectFn>(loaded.handle, "DllGetClassObject");
    loaded.canUnloadNow = FindEntry<DllCanUnloadNowFn>(loaded.handle, "DllCanUnloadNow");
    if (!loaded.getClassObject) {
        qWarning("com: %s does not export DllGetClassObject", path.c_str());
        dlclose(loaded.handle);
        return CO_E_ERRORINDLL;
    }
    std::lock_guard guard(state.lock);
    for (const LoadedModule& module : state.modules) {
        if (module.path == path) {
            // Another thread loaded it meanwhile; ours only raised the loader's count.
            dlclose(loaded.handle);
            *getClassObject = module.getClassObject;
            return S_OK;
        }
    }
    *getClassObject = loaded.getClassObject;
    state.modules.push_back(std::move(loaded));
    return S_OK;
}

IUnknown* OwnClassFactory(REFCLSID clsid)
{
    ComRuntimeState& state = State();
    std::lock_guard guard(state.lock);
    for (auto& [id, factory] : state.classes) {
        if (id == clsid) {
            // The reference is taken under the lock; otherwise a revoke on another thread could
            // drop the last one before the caller uses the factory.
            factory->AddRef();
            return factory;
        }
    }
    return nullptr;
}

HRESULT CallServerEntry(const std::string& path, const char* entry)
{
    // dlopen counts its openings, so for a plug-in already in the module table the dlclose below
    // merely undoes this one and the library stays loaded.
    void* handle = OpenLibrary(path);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    const auto fn = FindEntry<DllRegisterServerFn>(handle, entry);
    if (!fn) {
        qWarning("com: %s does not export %s", path.c_str(), entry);
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    const HRESULT hr = fn();
    dlclose(handle);
    return hr;
}

} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // An own factory settles the request: if it refuses iid, its error is returned and the
    // registry is not consulted.
    if (IUnknown* own = OwnClassFactory(clsid)) {
        const HRESULT hr = own->QueryInterface(iid, object);
        own->Release();
        return hr;
    }
    const auto path = RegGetString(RegHive::ClassesRoot, ComClassKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    DllGetClassObjectFn getClassObject = nullptr;
    const HRESULT loaded = UseModule(*path, &getClassObject);
    if (FAILED(loaded))
        return loaded;
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    // Covers a plug-in that reports success but leaves the pointer null.
    if (!factory)
        return E_NOINTERFACE;
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory)
{
    if (!factory)
        return E_INVALIDARG;
    // Taken before the old reference is given up, so registering the same factory twice cannot
    // bring its count to zero in between.
    factory->AddRef();
    IUnknown* previous = nullptr;
    {
        ComRuntimeState& state = State();
        std::lock_guard guard(state.lock);
        auto it = std::find_if(state.classes.begin(), state.classes.end(),
                               [&](const auto& entry) { return entry.first == clsid; });
        if (it == state.classes.end()) {
            state.classes.emplace_back(clsid, factory);
        } else {
            previous = it->second;
            it->second = factory;
        }
    }
    // Released outside the lock, because a last Release may run a destructor that calls the
    // runtime again.
    if (previous)
        previous->Release();
    return S_OK;
}

HRESULT CoRevokeClassObject(REFCLSID clsid)
{
    IUnknown* factory = nullptr;
    {
        ComRuntimeState& state = State();
        std::lock_guard guard(state.lock);
        auto it = std::find_if(state.classes.begin(), state.classes.end(),
                               [&](const auto& entry) { return entry.first == clsid; });
        if (it == state.classes.end())
            return E_INVALIDARG;
        factory = it->second;
        state.classes.erase(it);
    }
    factory->Release();
    return S_OK;
}

void CoFreeUnusedLibraries()
{
    ComRuntimeState& state = State();
    std::vector<LoadedModule> modules;
    {
        std::lock_guard guard(state.lock);
        // Works on a copy so that DllCanUnloadNow runs without the lock.
        modules = state.modules;
    }
    std::vector<std::string> unused;
    for (const LoadedModule& module : modules) {
        if (module.canUnloadNow && module.canUnloadNow() == S_OK)
            unused.push_back(module.path);
    }
    std::vector<void*> handles;
    {
        std::lock_guard guard(state.lock);
        // Matches by path against the current table, which may have changed since the copy. The
        // handles are closed after the lock is left, since dlclose can run the library's static
        // destructors.
        std::erase_if(state.modules, [&](const LoadedModule& module) {
            if (std::find(unused.begin(), unused.end(), module.path) == unused.end())
                return false;
            handles.push_back(module.handle);
            return true;
        });
    }
    for (void* handle : handles)
        dlclose(handle);
}

std::vector<std::string> CoLoadedLibraries()
{
    ComRuntimeState& state = State();
    std::lock_guard guard(state.lock);
    std::vector<std::string> paths;
    for (const LoadedModule& module : state.modules)
        paths.push_back(module.path);
    return paths;
}

HRESULT ComRegisterServer(const std::string& path) { return CallServerEntry(path, "DllRegisterServer"); }

HRESULT ComUnregisterServer(const std::string& path) { return CallServerEntry(path, "DllUnregisterServer"); }

// On failure *clsid keeps its former value, as GuidFromString writes only after the whole text has
// been read.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    const auto text = RegGetString(RegHive::ClassesRoot, progId + "\\CLSID", "");
    if (!text || !GuidFromString(*text, clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}
