#include "ComRegistration.h"
#include "TestCounter.h"

#include <atomic>

namespace {

std::atomic<int> g_liveObjects{0};
std::atomic<int> g_locks{0};

class CTestCounter final : public ITestCounter {
public:
    CTestCounter() { ++g_liveObjects; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ITestCounter) {
            *object = static_cast<ITestCounter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    int Next() override { return ++m_count; }

private:
    ~CTestCounter() { --g_liveObjects; }

    std::atomic<ULONG> m_refs{1};
    int m_count = 0;
};

class CTestFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory: its references keep the plug-in loaded like locks do.
    ULONG AddRef() override { return static_cast<ULONG>(++g_locks); }
    ULONG Release() override { return static_cast<ULONG>(--g_locks); }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* counter = new CTestCounter;
        const HRESULT hr = counter->QueryInterface(iid, object);
        counter->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

CTestFactory g_factory;

} // namespace

VOR_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_TestCounter))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

VOR_COM_EXPORT HRESULT DllCanUnloadNow() { return g_liveObjects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

VOR_COM_EXPORT HRESULT DllRegisterServer()
{
    return ComRegisterInprocServer(CLSID_TestCounter, kTestCounterProgId, "Apartment",
                                   reinterpret_cast<const void*>(&DllRegisterServer));
}

VOR_COM_EXPORT HRESULT DllUnregisterServer() { return ComUnregisterInprocServer(CLSID_TestCounter, kTestCounterProgId); }
