// winsim: error objects (CreateErrorInfo) and the per-thread error object (SetErrorInfo / GetErrorInfo).
#include <atomic>
#include <new>
#include <string>

#include "winsim/control.h"
#include "winsim/ole.h"
#include "winsim/oleauto.h"

namespace {

// Implements COM error objects and gives each thread one slot for its current error.
// CreateErrorInfo makes an object that is filled through ICreateErrorInfo and read back through
// IErrorInfo. SetErrorInfo stores a counted reference in the calling thread's slot, and
// GetErrorInfo moves that reference out, leaving the slot empty. Text getters share one copy
// routine that answers S_OK with a null BSTR for a field that was not set.
HRESULT CopyOut(const std::u16string& text, bool set, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!set) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so it is always answered through IErrorInfo, which gives
    // callers one stable identity pointer.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IErrorInfo))
      *ppv = static_cast<IErrorInfo*>(this);
    else if (riid == __uuidof(ICreateErrorInfo))
      *ppv = static_cast<ICreateErrorInfo*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return CopyOut(source_, hasSource_, out); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override {
    return CopyOut(description_, hasDescription_, out);
  }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return CopyOut(helpFile_, hasHelpFile_, out); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR text) override { return Set(text, source_, hasSource_); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR text) override {
    return Set(text, description_, hasDescription_);
  }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR text) override { return Set(text, helpFile_, hasHelpFile_); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD context) override {
    helpContext_ = context;
    return S_OK;
  }

 private:
  // Private, so that an object can end only through Release.
  ~ErrorObject() = default;
  // Null text marks the field as absent, while u"" keeps it present and empty. The flag changes
  // only after the copy has succeeded.
  static HRESULT Set(LPOLESTR text, std::u16string& field, bool& present) {
    try {
      field = text ? text : u"";
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    present = text != nullptr;
    return S_OK;
  }

  // Starts at one: the reference that CreateErrorInfo hands to its caller.
  std::atomic<ULONG> refs_{1};
  GUID guid_{};
  std::u16string source_, description_, helpFile_;
  bool hasSource_ = false, hasDescription_ = false, hasHelpFile_ = false;
  DWORD helpContext_ = 0;
};

// Holds a reference to the thread's error object; released when the thread ends.
struct ThreadError {
  IErrorInfo* info = nullptr;
  ~ThreadError() {
    if (info) info->Release();
  }
  // Takes over the caller's reference to `next`. The slot is updated before the old object is
  // released, so code run by that Release already sees the new value.
  void Replace(IErrorInfo* next) {
    IErrorInfo* old = info;
    info = next;
    if (old) old->Release();
  }
};
thread_local ThreadError threadError;

// The handler clears only the slot of the thread that runs the reset.
[[maybe_unused]] const bool registered =
    (winsim::control::AddResetHandler([] { threadError.Replace(nullptr); }), true);

}  // namespace

WINSIM_API HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) ErrorObject;
  return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

WINSIM_API HRESULT WINAPI SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Counted before Replace drops the old reference: setting the same object again goes 1, 2, 1
  // rather than reaching zero and deleting it.
  if (perrinfo) perrinfo->AddRef();
  threadError.Replace(perrinfo);
  return S_OK;
}

WINSIM_API HRESULT WINAPI GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = threadError.info;  // the caller takes over the reference
  // Emptied without a Release because the reference has moved to the caller; a second call answers
  // S_FALSE.
  threadError.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}
