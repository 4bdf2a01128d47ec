/*
 * Builds a small real plug-in that hands out counting objects through one static factory. Live
 * objects and factory locks are counted separately, and the unload answer depends on both being
 * zero.
 */
#include "ComObject.h"
#include "ComRegistration.h"
#include "TestCounter.h"

#include <atomic>

namespace {

std::atomic<int> g_liveObjects{0};
std::atomic<int> g_locks{0};

class CTestCounter final : public ComRefCounted<ITestCounter> {
public:
    // Starts at one reference, owned by the creator.
    CTestCounter() : ComRefCounted(1) { ++g_liveObjects; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return ComQuerySingle<ITestCounter>(this, IID_ITestCounter, iid, object);
    }
    int Next() override { return ++m_count; }

private:
    ~CTestCounter() override { --g_liveObjects; }

    int m_count = 0;
};

// One static factory: its references keep the plug-in loaded like locks do.
ComModuleFactory<CTestCounter> g_factory(g_locks);

} // namespace

VOR_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return ComGetClassObject(CLSID_TestCounter, g_factory, clsid, iid, object);
}

// Unloading with either count above zero would leave callers holding pointers into unmapped code.
VOR_COM_EXPORT HRESULT DllCanUnloadNow() { return g_liveObjects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

VOR_COM_EXPORT HRESULT DllRegisterServer()
{
    // The function's own address identifies this library, so the path registered is the file
    // actually loaded.
    return ComRegisterInprocServer(CLSID_TestCounter, kTestCounterProgId, "Apartment",
                                   reinterpret_cast<const void*>(&DllRegisterServer));
}

VOR_COM_EXPORT HRESULT DllUnregisterServer() { return ComUnregisterInprocServer(CLSID_TestCounter, kTestCounterProgId); }
