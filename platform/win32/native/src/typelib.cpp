// winsim: type libraries over the constant descriptions that libraries export (LoadTypeLib, ITypeLib,
// ITypeInfo), plus the built-in OLE automation library with IUnknown and IDispatch.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "codepage.h"
#include "com_internal.h"
#include "typelib_internal.h"
#include "winsim/oleauto.h"
#include "winsim/typelib_desc.h"

namespace {

using winsim::ImplementedType;
using winsim::MemberDescription;
using winsim::TypeDescription;
using winsim::TypeKind;
using winsim::TypeLibDescription;

// The standard OLE automation library (stdole2.tlb) as far as references to IUnknown and IDispatch need it.
constexpr GUID kStdOleLibid = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kUnknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kDispatchIid = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr MemberDescription kUnknownMembers[] = {
    {0x60000000, u"QueryInterface"}, {0x60000001, u"AddRef"}, {0x60000002, u"Release"}};
constexpr MemberDescription kDispatchMembers[] = {{0x60010000, u"GetTypeInfoCount"},
                                                  {0x60010001, u"GetTypeInfo"},
                                                  {0x60010002, u"GetIDsOfNames"},
                                                  {0x60010003, u"Invoke"}};
// IDispatch's base, and the fallback base for interfaces that list none and are not
// dispatch-based.
constexpr ImplementedType kUnknownBase[] = {{kUnknownIid, 0}};
constexpr TypeDescription kStdOleTypes[] = {
    {TypeKind::Interface,
     kUnknownIid,
     u"IUnknown",
     nullptr,
     winsim::TypeFlag::Hidden,
     0,
     0,
     {},
     kUnknownMembers},
    {TypeKind::Interface, kDispatchIid, u"IDispatch", nullptr, winsim::TypeFlag::Hidden, 0, 0, kUnknownBase,
     kDispatchMembers},
};
constexpr TypeLibDescription kStdOle = {kStdOleLibid, u"stdole", u"OLE Automation", 2, 0, 0, 0, kStdOleTypes};

// A null on either side never matches, so entries without a name are skipped in searches.
bool SameName(const char16_t* a, const char16_t* b) {
  return a && b && winsim::com::EqualAsciiNoCase(a, b);
}

// A null `out` means the caller does not want the string. A null `text` yields a null BSTR and
// still succeeds; an error is reported just when there was text and its allocation failed.
HRESULT Text(const char16_t* text, BSTR* out) {
  if (!out) return S_OK;
  *out = text ? SysAllocString(text) : nullptr;
  return (text && !*out) ? E_OUTOFMEMORY : S_OK;
}

// Shared by the library, its types and their members. The descriptions supply no help context or
// help file, so those outputs are cleared whenever they are asked for.
HRESULT Documentation(const char16_t* name, const char16_t* help, BSTR* pName, BSTR* pDoc, DWORD* pContext,
                      BSTR* pHelpFile) {
  if (pContext) *pContext = 0;
  if (pHelpFile) *pHelpFile = nullptr;
  HRESULT hr = Text(name, pName);
  if (SUCCEEDED(hr)) hr = Text(help, pDoc);
  return hr;
}

// A copy of a library's description in memory of our own, so that the library need not stay loaded while
// its type information is in use (as on Windows, where a type library is a resource, not code).
class OwnedDescription {
 public:
  explicit OwnedDescription(const TypeLibDescription& source) {
    const size_t count = source.types.size();
    // The spans set below point into these vectors, so the outer ones get their full size first.
    // If one grew later, it would move its elements while the copy is being built.
    types_.reserve(count);
    implemented_.resize(count);
    members_.resize(count);
    params_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const TypeDescription& type = source.types[i];
      implemented_[i].assign(type.implemented.begin(), type.implemented.end());
      params_[i].resize(type.members.size());
      for (size_t j = 0; j < type.members.size(); ++j) {
        // The plain copy still points into the source library, which is unloaded afterwards. Name,
        // help string and parameter types are therefore redirected to storage held here.
        MemberDescription member = type.members[j];
        member.name = Keep(member.name);
        member.helpString = Keep(member.helpString);
        params_[i][j].assign(member.params.begin(), member.params.end());
        member.params = params_[i][j];
        members_[i].push_back(member);
      }
      TypeDescription copy = type;
      copy.name = Keep(type.name);
      copy.helpString = Keep(type.helpString);
      copy.implemented = implemented_[i];
      // Taken after the inner loop, because push_back may move the members while the vector grows.
      copy.members = members_[i];
      types_.push_back(copy);
    }
    // Copies the scalar fields along with pointers into the source; the three lines that follow
    // replace those pointers. The types span is set last, when types_ is complete.
    description_ = source;
    description_.name = Keep(source.name);
    description_.helpString = Keep(source.helpString);
    description_.types = types_;
  }
  const TypeLibDescription* get() const { return &description_; }

 private:
  // The returned pointer lives as long as this object. Null stays null, so a missing help string
  // is still reported as missing.
  const char16_t* Keep(const char16_t* text) {
    if (!text) return nullptr;
    strings_.emplace_back(text);
    return strings_.back().c_str();
  }

  std::deque<std::u16string> strings_;  // a deque keeps its elements in place
  std::vector<TypeDescription> types_;
  std::vector<std::vector<ImplementedType>> implemented_;
  std::vector<std::vector<MemberDescription>> members_;
  std::vector<std::vector<std::vector<VARTYPE>>> params_;
  TypeLibDescription description_{};
};

class TypeLib;
// Declared ahead because TypeLib creates TypeInfo objects, while each TypeInfo holds and reads its
// TypeLib.
HRESULT MakeTypeInfo(TypeLib* lib, size_t index, bool interfacePart, ITypeInfo** out);
TypeLib* StdOle();

// Live libraries by path and resource number; an entry goes when its last reference does.
std::mutex& CacheMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
// The map holds plain pointers that do not count as references. It may be touched only under
// CacheMutex. Like the mutex it is never destroyed, so a Release late in process exit still finds
// both.
std::map<std::string, TypeLib*>& Cache() {
  static auto* cache = new std::map<std::string, TypeLib*>;
  return *cache;
}

// A reference-counted view of one library description. The creator owns the first reference and
// each TypeInfo holds another, so the description outlives the type information that reads from
// it.
class TypeLib final : public ITypeLib {
 public:
  // `owned` is null for the built-in library, whose description is static.
  TypeLib(const TypeLibDescription* description, std::unique_ptr<OwnedDescription> owned, std::string key,
          bool fromDisk)
      : description_(description), owned_(std::move(owned)), key_(std::move(key)), fromDisk_(fromDisk) {}

  const TypeLibDescription& Description() const { return *description_; }

  // Finds a type by GUID here, then in the built-in automation library.
  bool Resolve(REFGUID guid, TypeLib*& lib, size_t& index) {
    for (size_t i = 0; i < description_->types.size(); ++i) {
      if (description_->types[i].guid == guid) {
        lib = this;
        index = i;
        return true;
      }
    }
    // The test ends the recursion, since the built-in library has nowhere further to look. The
    // `lib` handed back carries no added reference.
    if (this != StdOle()) return StdOle()->Resolve(guid, lib, index);
    return false;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ITypeLib)) {
      *ppv = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The lock is taken before the count drops. Otherwise LoadTypeLib could find the entry and add
    // a reference between the count reaching zero and the entry's removal, and would return a
    // library about to be deleted.
    std::unique_lock lock(CacheMutex());
    ULONG left = --refs_;
    if (left > 0) return left;
    auto it = Cache().find(key_);
    // The comparison with `this` keeps another library's entry from being erased.
    if (it != Cache().end() && it->second == this) Cache().erase(it);
    // Unlocked first, so that freeing the description does not hold up other loads.
    lock.unlock();
    delete this;
    return 0;
  }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(description_->types.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= description_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    // False asks for the ordinary view, in which a dual interface appears as TKIND_DISPATCH. Its
    // vtable half is reached through GetRefTypeOfImplType with index -1.
    return MakeTypeInfo(this, index, false, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (!pTKind) return E_INVALIDARG;
    if (index >= description_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = KindOf(description_->types[index], false);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (!ppTinfo) return E_INVALIDARG;
    *ppTinfo = nullptr;
    // Searches this library alone; unlike Resolve, it does not fall back to the built-in one.
    for (size_t i = 0; i < description_->types.size(); ++i)
      if (description_->types[i].guid == guid) return MakeTypeInfo(this, i, false, ppTinfo);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (!ppTLibAttr) return E_INVALIDARG;
    // Value-initialized, so fields not set below are zero. ReleaseTLibAttr frees it with delete,
    // and the two must keep matching.
    auto* attr = new (std::nothrow) TLIBATTR{};
    if (!attr) return E_OUTOFMEMORY;
    attr->guid = description_->libid;
    attr->lcid = description_->lcid;
    attr->syskind = SYS_WIN32;
    attr->wMajorVerNum = description_->majorVersion;
    attr->wMinorVerNum = description_->minorVersion;
    // The disk-image flag is added for libraries that LoadTypeLib read; the built-in one is made
    // without it.
    attr->wLibFlags = static_cast<WORD>(description_->libFlags | (fromDisk_ ? LIBFLAG_FHASDISKIMAGE : 0));
    *ppTLibAttr = attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pName, BSTR* pDoc, DWORD* pContext,
                                             BSTR* pHelpFile) override {
    // Index -1 stands for the library itself; other negative values are rejected before the cast
    // to size_t.
    if (index == -1)
      return Documentation(description_->name, description_->helpString, pName, pDoc, pContext, pHelpFile);
    if (index < 0 || static_cast<size_t>(index) >= description_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    const TypeDescription& type = description_->types[index];
    return Documentation(type.name, type.helpString, pName, pDoc, pContext, pHelpFile);
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
    if (!szNameBuf || !pfName) return E_INVALIDARG;
    *pfName = FALSE;
    // Overwriting the buffer in place relies on SameName accepting only names of equal length,
    // because the terminator is left where the caller put it.
    auto match = [&](const char16_t* name) {
      if (!SameName(szNameBuf, name)) return false;
      // As on Windows the buffer gets the spelling of the library.
      for (size_t i = 0; name[i]; ++i) szNameBuf[i] = name[i];
      *pfName = TRUE;
      return true;
    };
    // The first match in description order decides the spelling, with a type's name tried before
    // its members. Finding nothing is still S_OK, with *pfName left FALSE.
    for (const TypeDescription& type : description_->types) {
      if (match(type.name)) return S_OK;
      for (const MemberDescription& member : type.members)
        if (match(member.name)) return S_OK;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override {
    return E_NOTIMPL;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }

  // `interfacePart` matters for Dispatch types alone: the same description is a dispatch interface
  // in one view and a vtable interface in the other.
  static TYPEKIND KindOf(const TypeDescription& type, bool interfacePart) {
    switch (type.kind) {
      case TypeKind::CoClass:
        return TKIND_COCLASS;
      case TypeKind::Dispatch:
        return interfacePart ? TKIND_INTERFACE : TKIND_DISPATCH;
      default:
        return TKIND_INTERFACE;
    }
  }

 private:
  // Private, so that outside code cannot delete a library directly and must go through Release.
  ~TypeLib() = default;

  const TypeLibDescription* description_;
  // Owns the storage that description_ points into when the library came from a file.
  std::unique_ptr<OwnedDescription> owned_;
  std::string key_;
  bool fromDisk_;
  std::atomic<ULONG> refs_{1};
};

TypeLib* StdOle() {
  // Process-lifetime: one reference is never released.
  static TypeLib* lib = new TypeLib(&kStdOle, nullptr, "", false);
  return lib;
}

// The base reported for dispatch views, and for dispatch-based interfaces that list no base.
constexpr ImplementedType kDispatchBase[] = {{kDispatchIid, 0}};

// References: bit 30 marks the built-in library, bit 0 the vtable half of a dual interface, the rest is the
// type's index shifted by one.
constexpr HREFTYPE kStdOleRef = 0x40000000;

// One view of one type, identified by library, index and interfacePart. A new object is made for
// each request, so two pointers may describe the same type and must not be compared for identity.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(TypeLib* lib, size_t index, bool interfacePart)
      : lib_(lib), index_(index), interfacePart_(interfacePart) {
    // Type() reads through lib_ on each call, so the library has to stay alive as long as this
    // object.
    lib_->AddRef();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ITypeInfo)) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      // Saved beforehand, because lib_ is gone once the object is deleted.
      TypeLib* lib = lib_;
      delete this;
      lib->Release();
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    // Zeroed at creation, handed to the caller and freed by ReleaseTypeAttr with the matching
    // delete.
    auto* attr = new (std::nothrow) TYPEATTR{};
    if (!attr) return E_OUTOFMEMORY;
    const TypeDescription& type = Type();
    attr->guid = type.guid;
    attr->lcid = lib_->Description().lcid;
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->cbSizeInstance = sizeof(void*);
    attr->typekind = Kind();
    attr->cFuncs = attr->typekind == TKIND_COCLASS ? 0 : static_cast<WORD>(type.members.size());
    attr->cImplTypes = static_cast<WORD>(Implemented().size());
    // Counts the vtable slots that come before the type's own members: 3 for IUnknown's methods, 7
    // with IDispatch's four added. A dispatch-based interface with 5 members gets 12 slots, or 96
    // bytes with 8-byte pointers. IUnknown is tested first because its own three methods would
    // otherwise be counted twice.
    size_t inherited = type.guid == kUnknownIid    ? 0
                       : type.guid == kDispatchIid ? 3
                       : IsDispatchBased()         ? 7
                                                   : 3;
    if (attr->typekind == TKIND_INTERFACE)
      attr->cbSizeVft = static_cast<WORD>((inherited + type.members.size()) * sizeof(void*));
    else if (attr->typekind == TKIND_DISPATCH)
      attr->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
    attr->cbAlignment = sizeof(void*);
    attr->wTypeFlags = type.flags;
    attr->wMajorVerNum = type.majorVersion;
    attr->wMinorVerNum = type.minorVersion;
    attr->tdescAlias.vt = VT_EMPTY;
    *ppTypeAttr = attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc) *ppFuncDesc = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC** ppVarDesc) override {
    if (ppVarDesc) *ppVarDesc = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                     UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    const MemberDescription* member = Member(memid);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    // No room for names is a success with a count of 0. With room, one name is returned however
    // large cMaxNames is.
    if (cMaxNames == 0) return S_OK;
    rgBstrNames[0] = SysAllocString(member->name);
    if (!rgBstrNames[0]) return E_OUTOFMEMORY;
    *pcNames = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
    if (!pRefType) return E_INVALIDARG;
    const TypeDescription& type = Type();
    // -1 on the dispatch view of a dual interface: its vtable half.
    if (index == static_cast<UINT>(-1)) {
      // Index 2 gives ((2 + 1) << 1) | 1 = 7, which GetRefTypeInfo turns back into index 2 with
      // interfacePart set. Adding one to the index keeps 0 from being a valid reference.
      if (Kind() != TKIND_DISPATCH || !(type.flags & winsim::TypeFlag::Dual)) return TYPE_E_ELEMENTNOTFOUND;
      *pRefType = static_cast<HREFTYPE>(((index_ + 1) << 1) | 1);
      return S_OK;
    }
    auto implemented = Implemented();
    if (index >= implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    TypeLib* lib = nullptr;
    size_t found = 0;
    // If the library does not describe IDispatch itself, it is found at index 1 of the built-in
    // one and the reference becomes 0x40000004. When lib_ is the built-in library, bit 30 stays
    // clear and the reference resolves through lib_ just the same.
    if (!lib_->Resolve(implemented[index].iid, lib, found)) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = static_cast<HREFTYPE>(((found + 1) << 1) | (lib == lib_ ? 0 : kStdOleRef));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (!pImplTypeFlags) return E_INVALIDARG;
    auto implemented = Implemented();
    // Index -1 is refused here: as a UINT it lies beyond the list.
    if (index >= implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = implemented[index].flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    if (!rgszNames || !pMemId || cNames == 0) return E_INVALIDARG;
    // Filled before the search, so the caller sees a defined id for each name even on failure.
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
    if (Kind() != TKIND_COCLASS) {
      for (const MemberDescription& member : Type().members) {
        if (SameName(rgszNames[0], member.name)) {
          pMemId[0] = member.id;
          // Parameter names are not described: any asked for stay unknown.
          return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (Kind() == TKIND_COCLASS) return DISP_E_MEMBERNOTFOUND;
    // A property may have a getter and a setter under one id: the kind asked for picks the member.
    for (const MemberDescription& member : Type().members) {
      // wFlags is a bit mask. A call with DISPATCH_METHOD | DISPATCH_PROPERTYGET takes the first
      // member under the id whose kind shares a bit with it, in description order.
      if (member.id == memid && (member.invokeKind & wFlags))
        return winsim::com::InvokeMember(pvInstance, member, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pName, BSTR* pDoc, DWORD* pContext,
                                             BSTR* pHelpFile) override {
    // MEMBERID_NIL asks about the type itself, which also works for a coclass, where Member finds
    // nothing.
    if (memid == MEMBERID_NIL)
      return Documentation(Type().name, Type().helpString, pName, pDoc, pContext, pHelpFile);
    const MemberDescription* member = Member(memid);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    return Documentation(member->name, member->helpString, pName, pDoc, pContext, pHelpFile);
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return TYPE_E_WRONGTYPEKIND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    TypeLib* lib = (hRefType & kStdOleRef) ? StdOle() : lib_;
    // Undoes the encoding of GetRefTypeOfImplType: 0x40000004 loses bit 30 and shifts down to
    // position 2, index 1. Position 0 is refused so that the subtraction below cannot wrap around.
    size_t position = (hRefType & ~kStdOleRef) >> 1;
    if (position == 0 || position > lib->Description().types.size()) return TYPE_E_ELEMENTNOTFOUND;
    bool interfacePart = (hRefType & 1) != 0;
    return MakeTypeInfo(lib, position - 1, interfacePart, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_INVALIDARG;
    *ppvObj = nullptr;
    // The GUID of a coclass serves as its class id, so creation goes through the usual COM
    // activation; other kinds have nothing to create.
    if (Kind() != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
    return CoCreateInstance(Type().guid, pUnkOuter, CLSCTX_SERVER, riid, ppvObj);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* pBstrMops) override {
    if (pBstrMops) *pBstrMops = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (!ppTLib) return E_INVALIDARG;
    // This reference belongs to the caller, who has to release it.
    lib_->AddRef();
    *ppTLib = lib_;
    if (pIndex) *pIndex = static_cast<UINT>(index_);
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
  // Nothing to free, as GetFuncDesc and GetVarDesc hand out no descriptors.
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

 private:
  ~TypeInfo() = default;

  const TypeDescription& Type() const { return lib_->Description().types[index_]; }
  TYPEKIND Kind() const { return TypeLib::KindOf(Type(), interfacePart_); }
  // True for a dispatch type, for one flagged dual, or for one whose first listed base is
  // IDispatch.
  bool IsDispatchBased() const {
    const TypeDescription& type = Type();
    return type.kind == TypeKind::Dispatch || (type.flags & winsim::TypeFlag::Dual) ||
           (!type.implemented.empty() && type.implemented[0].iid == kDispatchIid);
  }
  // A coclass reports its whole list, other types at most one base. The order of the tests
  // matters: IUnknown must end the chain, and the dispatch view must be settled before the listed
  // base is considered. The spans refer to static arrays or to the library's description, so they
  // stay valid while lib_ is held.
  std::span<const ImplementedType> Implemented() const {
    const TypeDescription& type = Type();
    if (type.kind == TypeKind::CoClass) return type.implemented;
    if (type.guid == kUnknownIid) return {};
    // A dispatch interface derives from IDispatch, whatever its vtable half derives from.
    if (Kind() == TKIND_DISPATCH) return kDispatchBase;
    if (!type.implemented.empty()) return type.implemented.first(1);
    return IsDispatchBased() ? std::span<const ImplementedType>(kDispatchBase)
                             : std::span<const ImplementedType>(kUnknownBase);
  }
  // Returns the first member with the id, so a getter and setter that share one are represented by
  // whichever is described first. A coclass has no members to find.
  const MemberDescription* Member(MEMBERID memid) const {
    if (Kind() == TKIND_COCLASS) return nullptr;
    for (const MemberDescription& member : Type().members)
      if (member.id == memid) return &member;
    return nullptr;
  }

  TypeLib* lib_;
  size_t index_;
  bool interfacePart_;
  std::atomic<ULONG> refs_{1};
};

// The new object's first reference goes to the caller. An index outside the library is not caught
// here, so callers check it beforehand.
HRESULT MakeTypeInfo(TypeLib* lib, size_t index, bool interfacePart, ITypeInfo** out) {
  *out = new (std::nothrow) TypeInfo(lib, index, interfacePart);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Tests for existence alone; a directory counts as well.
bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Accepts both separators: "C:\lib\stdole2.tlb" and "/lib/stdole2.tlb" both give "stdole2.tlb".
std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsStdOle(const std::string& path) {
  std::string name = FileName(path);
  return winsim::com::EqualAsciiNoCase(name, "stdole2.tlb") ||
         winsim::com::EqualAsciiNoCase(name, "stdole32.tlb");
}

}  // namespace

WINSIM_API HRESULT WINAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!pptlib) return E_INVALIDARG;
    *pptlib = nullptr;
    if (!szFile || !*szFile) return E_INVALIDARG;
    std::string path = winsim::cp::WideToUtf8(szFile);
    int resource = 1;
    // "library\N" picks resource N, unless a file of that full name exists.
    size_t slash = path.find_last_of('\\');
    // For "lib.dll\2" the resource becomes 2 and the path "lib.dll". The length test counts the
    // backslash, which leaves at most five digits, so stoi cannot overflow. A trailing backslash
    // with no digits after it is left alone.
    if (slash != std::string::npos && slash + 1 < path.size() && !FileExists(path) &&
        path.find_first_not_of("0123456789", slash + 1) == std::string::npos && path.size() - slash <= 6) {
      resource = std::stoi(path.substr(slash + 1));
      path.resize(slash);
    }
    // A real file of that name takes precedence over the built-in library.
    if (IsStdOle(path) && !FileExists(path)) {
      StdOle()->AddRef();
      *pptlib = StdOle();
      return S_OK;
    }

    // The line feed keeps path and number apart. "lib.dll" and "lib.dll\1" share a key, while two
    // different spellings of one path get separate entries.
    std::string key = path + '\n' + std::to_string(resource);
    {
      // Held for the lookup alone. Opening a library runs its initializers, and one that loaded or
      // released a type library would block on a mutex still held here.
      std::lock_guard lock(CacheMutex());
      auto it = Cache().find(key);
      if (it != Cache().end()) {
        it->second->AddRef();
        *pptlib = it->second;
        return S_OK;
      }
    }
    void* handle = winsim::com::OpenLibrary(path);
    if (!handle) return TYPE_E_CANTLOADLIBRARY;
    auto provider =
        reinterpret_cast<winsim::TypeLibraryExport>(dlsym(handle, winsim::kTypeLibraryExportName));
    const TypeLibDescription* description = provider ? provider(resource) : nullptr;
    std::unique_ptr<OwnedDescription> owned;
    // Exceptions are caught here so that dlclose is reached even when the copy fails.
    try {
      if (description) owned = std::make_unique<OwnedDescription>(*description);
    } catch (...) {
      owned.reset();
    }
    dlclose(handle);  // the copy is all that is kept
    // After dlclose `description` may dangle, so it is only compared with null. The two tests tell
    // a library without a description from a copy that ran out of memory.
    if (!description) return TYPE_E_CANTLOADLIBRARY;
    if (!owned) return E_OUTOFMEMORY;

    // The mutex was free during loading, so the key is looked up again. If another thread was
    // faster, its object is returned and the copy made here is dropped, which keeps one live
    // object per key.
    std::lock_guard lock(CacheMutex());
    auto it = Cache().find(key);
    if (it != Cache().end()) {  // loaded meanwhile
      it->second->AddRef();
      *pptlib = it->second;
      return S_OK;
    }
    // Fetched beforehand because the order in which arguments are evaluated is unspecified: owned
    // could already be moved from when get() ran.
    const TypeLibDescription* copy = owned->get();
    auto* lib = new (std::nothrow) TypeLib(copy, std::move(owned), key, true);
    if (!lib) return E_OUTOFMEMORY;
    // The cache entry adds no reference; the initial one belongs to the caller, and its Release
    // removes the entry if no other is left.
    Cache()[key] = lib;
    *pptlib = lib;
    return S_OK;
  });
}

WINSIM_API HRESULT WINAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  HRESULT hr = LoadTypeLib(szFile, pptlib);
  // Registration happens for REGKIND_REGISTER alone; other values behave like LoadTypeLib.
  if (FAILED(hr) || regkind != REGKIND_REGISTER) return hr;
  hr = RegisterTypeLib(*pptlib, szFile, nullptr);
  // A failed registration fails the whole call, so the reference just obtained is given back and
  // the output cleared.
  if (FAILED(hr)) {
    (*pptlib)->Release();
    *pptlib = nullptr;
  }
  return hr;
}

WINSIM_API HRESULT WINAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames,
                                            DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

// `_this` has to be the interface that `ptinfo` describes, since the member found there is called
// on it directly.
WINSIM_API HRESULT WINAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags,
                                     DISPPARAMS* pparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo,
                                     UINT* puArgErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
