// winsim test control: the COM runtime (creation faults, loaded libraries, class objects, apartments).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winsim/types.h"

namespace winsim::control {

// Makes CoCreateInstance and CoGetClassObject of `clsid` fail with `hr` (before any lookup) until cleared.
// S_OK clears the fault of that class.
WINSIM_EXPORT void FailComCreation(REFCLSID clsid, HRESULT hr);
WINSIM_EXPORT void ClearComFaults();

// The library paths COM has loaded for in-process servers (as read from InprocServer32), in load order.
WINSIM_EXPORT std::vector<std::string> LoadedComLibraries();

// Class objects currently registered with CoRegisterClassObject (all threads).
WINSIM_EXPORT size_t RegisteredClassObjectCount();

// CoInitialize count of the calling thread (0 = not initialised).
WINSIM_EXPORT int ComInitCount();

// The classes asked for by CoGetClassObject / CoCreateInstance since the last reset, in order (at most the
// last few thousand).
WINSIM_EXPORT std::vector<GUID> ComCreationRequests();

// Picture objects (OleCreatePictureIndirect) alive in the process.
WINSIM_EXPORT size_t LivePictureCount();
// Called instead of DeleteObject / DestroyIcon when a picture that owns its handle goes (type PICTYPE_BITMAP
// or PICTYPE_ICON). Empty (the default, and after Reset): the graphics function of the process, if any.
using PictureHandleDeleter = std::function<void(SHORT type, HANDLE handle)>;
WINSIM_EXPORT void SetPictureHandleDeleter(PictureHandleDeleter deleter);

// The reset (winsim::control::Reset) revokes every class object, clears faults and requests, and unloads
// every library COM loaded. Objects of those libraries must be released before it. (A library that
// LoadTypeLib loaded stays until its last ITypeLib / ITypeInfo reference is released.)

}  // namespace winsim::control
