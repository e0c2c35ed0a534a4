// winsim: picture objects (OleCreatePictureIndirect): a bitmap or icon handle behind IPicture and
// IPictureDisp, deleted with the picture when it owns the handle.
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>

#include "com_internal.h"
#include "winsim/control.h"
#include "winsim/oleauto.h"

namespace {

// Wraps a bitmap or icon handle in a reference-counted object that answers as IPicture and as
// IPictureDisp. OleCreatePictureIndirect checks the description, builds a Picture holding one
// reference, and hands it out through QueryInterface. The last Release runs the destructor, which
// passes an owned handle to DeleteHandle. That uses the replaceable deleter guarded by
// deleterMutex, or else a graphics function looked up at run time. This counter follows
// construction and destruction, so tests can see pictures that were not released.
std::atomic<size_t> livePictures{0};

std::mutex deleterMutex;
// Allocated once and never destroyed, so a picture released during process exit still finds it.
// Callers hold deleterMutex while they touch the returned reference.
winsim::control::PictureHandleDeleter& TestDeleter() {
  static auto* deleter = new winsim::control::PictureHandleDeleter;
  return *deleter;
}

// The graphics functions live in another part of the emulation, which may not provide them.
void DeleteHandle(SHORT type, HANDLE handle) {
  winsim::control::PictureHandleDeleter test;
  {
    // The deleter is copied under the lock and called after it is dropped, so it may itself call
    // SetPictureHandleDeleter without deadlocking.
    std::lock_guard lock(deleterMutex);
    test = TestDeleter();
  }
  if (test) {
    test(type, handle);
    return;
  }
  const char* name = type == PICTYPE_ICON ? "DestroyIcon" : "DeleteObject";
  using Deleter = BOOL (*)(HANDLE);
  // The lookup by name avoids a link-time dependency; when the symbol is absent the handle is left
  // as it is.
  if (auto deleter = reinterpret_cast<Deleter>(dlsym(RTLD_DEFAULT, name))) deleter(handle);
}

// The comma expression exists for its side effect: it adds the reset handler during static
// initialization and then yields true.
[[maybe_unused]] const bool registered = (winsim::control::AddResetHandler([] {
                                            std::lock_guard lock(deleterMutex);
                                            TestDeleter() = nullptr;
                                          }),
                                          true);

struct PictureProperty {
  const char16_t* name;
  DISPID id;
};
constexpr PictureProperty kProperties[] = {{u"Handle", DISPID_PICT_HANDLE},
                                           {u"hPal", DISPID_PICT_HPAL},
                                           {u"Type", DISPID_PICT_TYPE},
                                           {u"Width", DISPID_PICT_WIDTH},
                                           {u"Height", DISPID_PICT_HEIGHT}};

// The answer of a property getter: E_POINTER without a place for it.
template <class T>
HRESULT Answer(T* out, std::type_identity_t<T> value) {
  // type_identity_t keeps the value out of template deduction, so T comes from the pointer alone.
  // That lets callers pass a plain 0 or nullptr for whatever type the property has.
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

OLE_HANDLE ToOleHandle(HANDLE handle) {
  // A pointer cannot be static_cast to an integer, hence the step through uintptr_t before
  // narrowing to the width of OLE_HANDLE.
  return static_cast<OLE_HANDLE>(reinterpret_cast<uintptr_t>(handle));
}

// The private destructor leaves Release as the way to destroy a picture, so instances must live on
// the heap. Both bases derive from IUnknown, which makes a direct conversion to IUnknown
// ambiguous; the code goes through IPicture instead.
class Picture final : public IPicture, public IPictureDisp {
 public:
  Picture(SHORT type, HANDLE handle, HPALETTE palette, bool owns)
      : type_(type), handle_(handle), palette_(palette), owns_(owns) {
    ++livePictures;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the IPicture base whichever interface was asked, because COM
    // compares IUnknown pointers to decide whether two interfaces belong to one object.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IPicture)) {
      *ppv = static_cast<IPicture*>(this);
    } else if (riid == __uuidof(IPictureDisp) || riid == __uuidof(IDispatch)) {
      *ppv = static_cast<IPictureDisp*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void SetOwns(bool owns) { owns_ = owns; }

  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) override {
    return Answer(pHandle, ToOleHandle(handle_));
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* phPal) override {
    return Answer(phPal, ToOleHandle(palette_));
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) override { return Answer(pType, type_); }
  // Sizes would need the graphics part; the emulation reports none.
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) override { return Answer(pWidth, 0); }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) override { return Answer(pHeight, 0); }
  HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE hPal) override {
    palette_ = reinterpret_cast<HPALETTE>(static_cast<uintptr_t>(hPal));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* phDC) override { return Answer(phDC, nullptr); }
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC* phDCOut, OLE_HANDLE* phBmpOut) override {
    if (phDCOut) *phDCOut = nullptr;
    if (phBmpOut) *phBmpOut = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* pKeep) override {
    return Answer(pKeep, keepFormat_);
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) override {
    keepFormat_ = keep;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG* pCbSize) override {
    if (pCbSize) *pCbSize = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) override { return Answer(pDwAttr, 0); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override { return Answer(pctinfo, 0); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                          DISPID* rgDispId) override {
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    // Every slot is marked unknown first, so the entries after the first need no further handling
    // when the call fails.
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    for (const PictureProperty& property : kProperties) {
      if (rgszNames[0] && winsim::com::EqualAsciiNoCase(rgszNames[0], property.name)) {
        rgDispId[0] = property.id;
        // Names after the first denote arguments, and these properties take none. Asking for
        // "Width" plus one more name still fills in the first id but returns DISP_E_UNKNOWNNAME.
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // A bit test, because callers may combine flags: DISPATCH_METHOD | DISPATCH_PROPERTYGET
    // passes, a lone DISPATCH_PROPERTYPUT does not.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs > 0) return DISP_E_BADPARAMCOUNT;
    VARIANT value;
    VariantInit(&value);
    // VT_I4 suits every property here except the type, whose case switches to VT_I2 to match its
    // SHORT.
    value.vt = VT_I4;
    switch (id) {
      case DISPID_PICT_HANDLE:
        value.lVal = static_cast<LONG>(ToOleHandle(handle_));
        break;
      case DISPID_PICT_HPAL:
        value.lVal = static_cast<LONG>(ToOleHandle(palette_));
        break;
      case DISPID_PICT_TYPE:
        value.vt = VT_I2;
        value.iVal = type_;
        break;
      case DISPID_PICT_WIDTH:
      case DISPID_PICT_HEIGHT:
        value.lVal = 0;
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    // A plain copy is enough because the variant holds just an integer. A caller that passes no
    // result still gets S_OK.
    if (result) *result = value;
    return S_OK;
  }

 private:
  ~Picture() {
    // Pictures of the other types carry no handle, and a bitmap or icon description may hold a
    // null one, so both are filtered out along with handles the picture does not own.
    if (owns_ && handle_ && (type_ == PICTYPE_BITMAP || type_ == PICTYPE_ICON)) DeleteHandle(type_, handle_);
    --livePictures;
  }

  // Starts at one: the reference of whoever created the picture.
  std::atomic<ULONG> refs_{1};
  SHORT type_;
  HANDLE handle_;
  HPALETTE palette_;
  bool owns_;
  BOOL keepFormat_ = TRUE;
};

}  // namespace

WINSIM_API HRESULT WINAPI OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn,
                                                   LPVOID* lplpvObj) {
  if (!lplpvObj) return E_POINTER;
  *lplpvObj = nullptr;
  // Without a description the caller gets an uninitialized picture that has no handle.
  SHORT type = PICTYPE_UNINITIALIZED;
  HANDLE handle = nullptr;
  HPALETTE palette = nullptr;
  if (lpPictDesc) {
    if (lpPictDesc->cbSizeofstruct != sizeof(PICTDESC)) return E_INVALIDARG;
    // picType is unsigned while PICTYPE_UNINITIALIZED is -1; the cast turns 0xFFFFFFFF back into
    // -1 so that the case matches.
    switch (static_cast<int>(lpPictDesc->picType)) {
      case PICTYPE_NONE:
      case PICTYPE_UNINITIALIZED:
        break;
      case PICTYPE_BITMAP:
        handle = lpPictDesc->bmp.hbitmap;
        palette = lpPictDesc->bmp.hpal;
        break;
      case PICTYPE_ICON:
        handle = lpPictDesc->icon.hicon;
        break;
      default:
        return E_NOTIMPL;  // metafiles are not drawn here
    }
    type = static_cast<SHORT>(lpPictDesc->picType);
  }
  // The nothrow form reports exhausted memory as null, since no Boundary surrounds this function.
  // Ownership starts as false so that a failed QueryInterface cannot delete the caller's handle.
  auto* picture = new (std::nothrow) Picture(type, handle, palette, false);
  if (!picture) return E_OUTOFMEMORY;
  HRESULT hr = static_cast<IPicture*>(picture)->QueryInterface(riid, lplpvObj);
  // The handle becomes the picture's only when the caller got the picture.
  if (SUCCEEDED(hr)) picture->SetOwns(fOwn != FALSE);
  // Drops the creator's reference. After a successful QueryInterface the count goes from 2 to 1
  // and the caller holds the picture; after a failed one it goes from 1 to 0 and the picture is
  // deleted.
  static_cast<IPicture*>(picture)->Release();
  return hr;
}

namespace winsim::control {
size_t LivePictureCount() {
  return livePictures;
}
void SetPictureHandleDeleter(PictureHandleDeleter deleter) {
  std::lock_guard lock(deleterMutex);
  TestDeleter() = std::move(deleter);
}
}  // namespace winsim::control
