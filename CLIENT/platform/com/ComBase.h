#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The object model that plug-ins and the program share: class and interface ids, result codes, the
// reference-counted IUnknown base and the class factory. A plug-in implements these in C++ (virtual
// functions in this order); both sides are built by the same compiler, so the vtables agree.

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

constexpr HRESULT MakeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i])
                return false;
        }
        return true;
    }
};

using CLSID = GUID;
using IID = GUID;
using REFCLSID = const CLSID&;
using REFIID = const IID&;

// "{52ACE402-3B66-424D-9745-F7F2EB82C8BC}" (upper case), the form the registry keys use.
std::string GuidToString(const GUID& guid);
// Reads exactly that form, in either case; false (and *guid untouched) for anything else.
bool GuidFromString(std::string_view text, GUID* guid);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Every object: QueryInterface gives an AddRef'ed pointer for a known iid (and nullptr with
// E_NOINTERFACE otherwise); Release frees the object when the count reaches 0. Objects are never
// deleted through this base, only by their own Release.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Made by a plug-in's DllGetClassObject for one class id. CreateInstance refuses an outer object with
// CLASS_E_NOAGGREGATION unless the class supports aggregation; LockServer(TRUE/FALSE) keeps the plug-in
// loaded while the program holds factories (DllCanUnloadNow answers S_FALSE meanwhile).
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The four functions every plug-in exports by these names (declare them with VOR_COM_EXPORT):
//   HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);  // the class's factory
//   HRESULT DllCanUnloadNow();      // S_OK when no object or lock of the plug-in is alive, else S_FALSE
//   HRESULT DllRegisterServer();    // writes its classes with ComRegisterInprocServer
//   HRESULT DllUnregisterServer();  // removes them with ComUnregisterInprocServer
#define VOR_COM_EXPORT extern "C" __attribute__((visibility("default")))

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Owns one reference: released when it goes away or is reset.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    // For an out argument: Reset, then the address to fill (as void** for CoCreateInstance and QueryInterface).
    void** ReceiveVoid()
    {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }

private:
    T* m_p = nullptr;
};
