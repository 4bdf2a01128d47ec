/*
 * Checks the reference-counting base, the single-interface query and the module factory inside one
 * process, without loading a plug-in. Counter raises g_alive when built and lowers it when
 * destroyed, so the tests can tell a deleted object from one that is still held.
 */
#include "ComObject.h"
#include "TestCounter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> g_alive{0};

class Counter final : public ComRefCounted<ITestCounter> {
public:
    // Starts with one reference, which belongs to whoever called new.
    Counter() : ComRefCounted(1) { ++g_alive; }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return ComQuerySingle<ITestCounter>(this, IID_ITestCounter, iid, object);
    }
    int Next() override { return 0; }

private:
    ~Counter() override { --g_alive; }
};

TEST(ComObjectTest, QueryCountsAndTheLastReleaseDeletes)
{
    g_alive = 0;
    auto* counter = new Counter;
    struct Case {
        IID iid;
        HRESULT result;
    };
    const Case cases[] = {{IID_IUnknown, S_OK}, {IID_ITestCounter, S_OK}, {IID_IClassFactory, E_NOINTERFACE}};
    for (const Case& c : cases) {
        // Starts non-null so that a refused query is seen to clear it.
        void* object = counter;
        EXPECT_EQ(counter->QueryInterface(c.iid, &object), c.result) << GuidToString(c.iid);
        if (c.result == S_OK) {
            EXPECT_EQ(object, static_cast<ITestCounter*>(counter));
            // The query raised the count from 1 to 2, so giving that reference back returns 1.
            EXPECT_EQ(counter->Release(), 1u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(counter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(counter->AddRef(), 2u);
    EXPECT_EQ(counter->Release(), 1u);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(g_alive, 0);
}

TEST(ComObjectTest, FactoryCountsItsReferencesAndLocksAndRefusesAggregation)
{
    g_alive = 0;
    std::atomic<int> locks{0};
    ComModuleFactory<Counter> factory(locks);

    ComPtr<IClassFactory> held;
    ASSERT_EQ(ComGetClassObject(CLSID_TestCounter, factory, CLSID_TestCounter, IID_IClassFactory, held.ReceiveVoid()),
              S_OK);
    // The reference in held counts as a lock. LockServer adds a second, and unlocking plus Reset
    // bring the counter back to 0.
    EXPECT_EQ(locks, 1);
    void* none = &factory;
    EXPECT_EQ(ComGetClassObject(CLSID_TestCounter, factory, IID_ITestCounter, IID_IClassFactory, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(held->LockServer(TRUE), S_OK);
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(held->LockServer(FALSE), S_OK);
    held.Reset();
    EXPECT_EQ(locks, 0);

    void* object = &factory;
    // Any non-null outer will do here; the cast pointer just has to trigger the refusal.
    EXPECT_EQ(factory.CreateInstance(reinterpret_cast<IUnknown*>(&factory), IID_ITestCounter, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    // A refused interface must not leave an object behind.
    EXPECT_EQ(g_alive, 0);

    ComPtr<ITestCounter> made;
    ASSERT_EQ(factory.CreateInstance(nullptr, IID_ITestCounter, made.ReceiveVoid()), S_OK);
    EXPECT_EQ(g_alive, 1);
    made.Reset();
    EXPECT_EQ(g_alive, 0);
}

} // namespace
