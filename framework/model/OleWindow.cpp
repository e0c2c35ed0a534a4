// TzebOEOleWindow: IOleWindow answered from the object's window handle.
#include "zeb/OleWindow.h"

namespace zeb {

// Only IUnknown and IOleWindow are answered. The out pointer is nulled before the check, so a
// refused caller never keeps a stale value, and a granted one receives a counted reference.
HRESULT STDMETHODCALLTYPE TzebOEOleWindow::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualGUID(riid, __uuidof(IUnknown)) && !IsEqualGUID(riid, __uuidof(IOleWindow)))
    return E_NOINTERFACE;
  *object = static_cast<IOleWindow*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TzebOEOleWindow::AddRef() {
  return ++references_;
}

// The count stops at zero instead of wrapping, and reaching zero does not delete the object.
ULONG STDMETHODCALLTYPE TzebOEOleWindow::Release() {
  return references_ ? --references_ : 0;
}

HRESULT STDMETHODCALLTYPE TzebOEOleWindow::GetWindow(HWND* handle) {
  if (!handle) return E_POINTER;
  *handle = reinterpret_cast<HWND>(static_cast<INT_PTR>(OleWindowHandle()));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TzebOEOleWindow::ContextSensitiveHelp(BOOL) {
  return E_NOTIMPL;
}

}  // namespace zeb
