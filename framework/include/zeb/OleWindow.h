// IOleWindow for the object model's window objects (the explorer and the inspectors), whose lifetime the
// application object manages: Release counts for the callers only and never frees.
#pragma once

#include <winapi.h>

#include <atomic>

namespace zeb {

class TzebOEOleWindow : public IOleWindow {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // The window's handle as OEAPI gives it.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* handle) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;

 protected:
  TzebOEOleWindow() = default;
  ~TzebOEOleWindow() = default;
  virtual LONG OleWindowHandle() const = 0;

 private:
  std::atomic<ULONG> references_{0};
};

}  // namespace zeb
