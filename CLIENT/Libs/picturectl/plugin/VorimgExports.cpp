#include "AnimatorFaceModule.h"

// The four entry points of the plug-in; nothing else leaves it.

VOR_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return AnimatorFaceGetClassObject(clsid, iid, object);
}

VOR_COM_EXPORT HRESULT DllCanUnloadNow()
{
    return AnimatorFaceCanUnloadNow();
}

VOR_COM_EXPORT HRESULT DllRegisterServer()
{
    return AnimatorFaceRegister(reinterpret_cast<const void*>(&DllRegisterServer));
}

VOR_COM_EXPORT HRESULT DllUnregisterServer()
{
    return AnimatorFaceUnregister();
}
