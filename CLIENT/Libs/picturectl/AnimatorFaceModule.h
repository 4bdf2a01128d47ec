#pragma once

#include "ComBase.h"

// What the plug-in's four entry points do, kept apart from the exports so that tests can also put the
// class into the program's own class table (CoRegisterClassObject with AnimatorFaceClassFactory()).

// The one class factory of the module (made on first use, kept until the module ends); not AddRef'ed.
IClassFactory* AnimatorFaceClassFactory();
// The factory for CLSID_AnimatorFace; CLASS_E_CLASSNOTAVAILABLE for any other class id.
HRESULT AnimatorFaceGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object, factory reference or server lock of the module is alive, else S_FALSE.
HRESULT AnimatorFaceCanUnloadNow();
// Writes the class, its ProgIDs and the module's path (found from moduleAddress) under HKEY_CLASSES_ROOT,
// replacing the class key whole. Stops at the first failure: SELFREG_E_CLASS.
HRESULT AnimatorFaceRegister(const void* moduleAddress);
// Removes the class key and both ProgID keys; S_OK.
HRESULT AnimatorFaceUnregister();
