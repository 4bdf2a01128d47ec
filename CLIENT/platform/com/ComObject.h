#pragma once

#include "ComBase.h"

#include <atomic>

// The parts every object and class factory of a plug-in spells the same way.

// QueryInterface of an object whose one interface besides IUnknown is `self`'s, known by `own`.
template <class Interface>
HRESULT ComQuerySingle(Interface* self, REFIID own, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == own) {
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A heap object implementing the given interfaces, deleted by the Release that takes its count to 0.
// The derived class keeps its destructor private: only Release ends it.
template <class... Interfaces>
class ComRefCounted : public Interfaces... {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    explicit ComRefCounted(ULONG initialRefs) : m_refs(initialRefs) {}
    virtual ~ComRefCounted() = default;

private:
    std::atomic<ULONG> m_refs;
};

// The one static class factory of a module for class Object (made with one reference). Its references
// and server locks all count in `locks`, which keeps the module loaded (see DllCanUnloadNow).
template <class Object>
class ComModuleFactory final : public IClassFactory {
public:
    explicit ComModuleFactory(std::atomic<int>& locks) : m_locks(locks) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return ComQuerySingle<IClassFactory>(this, IID_IClassFactory, iid, object);
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_locks); }
    ULONG Release() override { return static_cast<ULONG>(--m_locks); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* made = new Object;
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++m_locks : --m_locks;
        return S_OK;
    }

private:
    std::atomic<int>& m_locks;
};

// DllGetClassObject of a module with one class: `factory` for `served`, CLASS_E_CLASSNOTAVAILABLE otherwise.
inline HRESULT ComGetClassObject(REFCLSID served, IClassFactory& factory, REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == served))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}
