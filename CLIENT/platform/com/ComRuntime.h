#pragma once

#include "ComBase.h"

#include <string>
#include <vector>

// Creating objects by class id. A class comes either from the program itself (CoRegisterClassObject) or
// from a plug-in: a shared library whose path is registered under the class id in the registry layer
// (HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32", default value) and that exports the four entry
// points of ComBase.h. The program's own table is looked up first. Plug-ins are loaded on first use
// with dlopen and stay loaded until CoFreeUnusedLibraries finds them unused. Thread-safe; no call into
// a plug-in or factory happens under the runtime's lock.

// Makes an object of clsid and gives its iid interface in *object (nullptr on failure):
// REGDB_E_CLASSNOTREG when the class is known nowhere, CO_E_DLLNOTFOUND when its plug-in cannot be
// loaded, CO_E_ERRORINDLL when the plug-in lacks DllGetClassObject, else the factory's result.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);
// The class's factory (same lookup), e.g. to make many objects.
HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** object);

// The program's own classes: the table holds a reference to factory until revoked.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory);
HRESULT CoRevokeClassObject(REFCLSID clsid);

// Asks every loaded plug-in DllCanUnloadNow and unloads those that answer S_OK.
void CoFreeUnusedLibraries();
// Paths of the plug-ins loaded now (for diagnostics and tests).
std::vector<std::string> CoLoadedLibraries();

// What a registration program does with a plug-in file: loads it by path and calls its
// DllRegisterServer / DllUnregisterServer. CO_E_DLLNOTFOUND when it cannot be loaded, CO_E_ERRORINDLL
// when the entry point is missing, else the entry point's result.
HRESULT ComRegisterServer(const std::string& path);
HRESULT ComUnregisterServer(const std::string& path);

// The class id registered for a ProgID ("Vorimg.AnimatorFace.1"); CO_E_CLASSSTRING when there is none.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
