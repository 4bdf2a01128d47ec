#pragma once

#include "ComBase.h"

#include <string>

// For a plug-in's DllRegisterServer / DllUnregisterServer. Register writes, under HKEY_CLASSES_ROOT:
//   CLSID\{clsid}\InprocServer32   default = the plug-in's absolute path, ThreadingModel = threadingModel
//   CLSID\{clsid}\ProgID           default = progId            (only when progId is not empty)
//   <progId>\CLSID                 default = {clsid}           (only when progId is not empty)
// The path is found from anyAddressInModule (pass the address of one of the plug-in's own functions).
// SELFREG_E_CLASS when the path cannot be found or a key cannot be written.
HRESULT ComRegisterInprocServer(REFCLSID clsid, const std::string& progId, const std::string& threadingModel,
                                const void* anyAddressInModule);
// Removes the keys above (S_OK also when they were not there).
HRESULT ComUnregisterInprocServer(REFCLSID clsid, const std::string& progId);

// The registry key of a class: "CLSID\{...}".
std::string ComClassKey(REFCLSID clsid);
// Absolute path of the shared object holding address; empty when unknown.
std::string ComModulePath(const void* address);
