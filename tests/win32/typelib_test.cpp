// Tests of winsim's type libraries: loading a library's description, reading it through ITypeLib and
// ITypeInfo, registration keys, error objects and dispatch through type information.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "com_fixture.h"
#include "winsim/control.h"

using namespace comfixture;

namespace {

// Follows a type library from loading to use: SetUp loads the description held by the test server,
// tests fetch type information from it by index or GUID, and DispInvoke uses that information to
// call members of a live object. Other tests write the library's registration to the emulated
// registry and read it back, or pass error objects through the thread. Objects can be created only
// after RegisterInproc has registered the class. TearDown releases the library before it leaves
// COM and resets the registry last. Interface pointers a test obtains are its own to release, and
// strings go through Take or SysFreeString.
class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    path_ = Wide(ServerPath());
    ASSERT_EQ(LoadTypeLib(path_.c_str(), &lib_), S_OK);
    ASSERT_NE(lib_, nullptr);
  }
  void TearDown() override {
    if (lib_) lib_->Release();
    CoUninitialize();
    winsim::control::Reset();
  }

  // Returns a reference the caller must release. A fatal assertion cannot be used in a function
  // that returns a value, so a failed lookup comes back as null and callers assert on it.
  ITypeInfo* Info(REFGUID guid) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib_->GetTypeInfoOfGuid(guid, &info), S_OK);
    return info;
  }

  // Kept so that tests can load the same file again or append a resource number such as \1 to the
  // path.
  std::u16string path_;
  // Holds one reference. It stays null if SetUp stops early, which is why TearDown tests it.
  ITypeLib* lib_ = nullptr;
};

// Copies the string and frees it, so the BSTR must not be used afterwards. A null string becomes
// <null>, which keeps a missing text distinct from an empty one. The length comes from
// SysStringLen, so embedded NULs would survive.
std::u16string Take(BSTR text) {
  std::u16string out = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return out;
}

TEST_F(TypeLibTest, DescribesTheLibrary) {
  // The attributes belong to the library object and go back through ReleaseTLibAttr, not through a
  // general free function.
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kLibid);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, 0u);
  lib_->ReleaseTLibAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks for the name and description of the library itself; 0 and up ask for its types.
  // Null is passed for the outputs that are not wanted.
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), u"WinsimTest");
  EXPECT_EQ(Take(doc), u"WinsimTest Library");

  struct Expected {
    TYPEKIND kind;
    const char16_t* name;
    const char16_t* doc;
  };
  // The position in this table is the index in the library, so the order matters. ICounter has no
  // description, which Take reports as <null>.
  const Expected types[] = {{TKIND_DISPATCH, u"IWinsimTestDual", u"Dispatch interface for the test"},
                            {TKIND_INTERFACE, u"ICounter", u"<null>"},
                            {TKIND_DISPATCH, u"IWinsimTestEvents", u"Events"},
                            {TKIND_COCLASS, u"WinsimTestCounter", u"WinsimTestCounter Object"}};
  ASSERT_EQ(lib_->GetTypeInfoCount(), 4u);
  for (UINT i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TYPEKIND kind = TKIND_MAX;
    ASSERT_EQ(lib_->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, types[i].kind);
    ASSERT_EQ(lib_->GetDocumentation(static_cast<INT>(i), &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(name), types[i].name);
    EXPECT_EQ(Take(doc), types[i].doc);
  }
  ITypeInfo* info = nullptr;
  // The last valid index is 3, so 4 is the first one out of range.
  EXPECT_EQ(lib_->GetTypeInfo(4, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib_->GetTypeInfoOfGuid(kSecondLibid, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info, nullptr);
  BOOL found = FALSE;
  // A writable array, because IsName replaces the text with the spelling used in the library:
  // icounter comes back as ICounter.
  OLECHAR probe[] = u"icounter";
  ASSERT_EQ(lib_->IsName(probe, 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::u16string(probe), u"ICounter");
}

TEST_F(TypeLibTest, TypeInformationDoesNotKeepTheLibraryLoaded) {
  // As a resource on Windows: the description is read, the library's code is not held.
  EXPECT_EQ(dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // The description is available with the server not loaded, so it cannot depend on memory inside
  // the server's mapping.
  ITypeInfo* info = Info(kCounterClsid);
  ASSERT_NE(info, nullptr);
  BSTR name = nullptr;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), u"WinsimTestCounter");
  info->Release();
}

TEST_F(TypeLibTest, DualInterfaceAnswersNamesAndIds) {
  ITypeInfo* info = Info(kDualIid);
  ASSERT_NE(info, nullptr);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kDualIid);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->cFuncs, 6);
  // The single implemented type is IDispatch, reached further down through index 0.
  EXPECT_EQ(attr->cImplTypes, 1);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  info->ReleaseTypeAttr(attr);

  // Names match without regard to case, so COUNT finds the member Count with id 1. The arrays are
  // writable because LPOLESTR is not a pointer to const.
  OLECHAR count[] = u"COUNT";
  LPOLESTR names[] = {count};
  MEMBERID id = 0;
  ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(DispGetIDsOfNames(info, names, 1, &id), S_OK);
  EXPECT_EQ(id, 1);
  OLECHAR missing[] = u"Missing";
  names[0] = missing;
  EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), DISP_E_UNKNOWNNAME);
  // A failed lookup also overwrites the id, so the 1 from the earlier call does not linger.
  EXPECT_EQ(id, DISPID_UNKNOWN);

  BSTR name = nullptr;
  UINT got = 0;
  // The array has room for one string, which receives the member's own name.
  ASSERT_EQ(info->GetNames(2, &name, 1, &got), S_OK);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(Take(name), u"Reset");
  EXPECT_EQ(info->GetNames(9, &name, 1, &got), TYPE_E_ELEMENTNOTFOUND);
  BSTR doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), u"Count");
  EXPECT_EQ(Take(doc), u"The count");

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The object may be null here because the unknown id 9 is refused before any member is called.
  EXPECT_EQ(DispInvoke(nullptr, info, 9, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  // The dispatch view derives from IDispatch; -1 gives the vtable half of the dual interface.
  HREFTYPE ref = 0;
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  ITypeInfo* base = nullptr;
  ASSERT_EQ(info->GetRefTypeInfo(ref, &base), S_OK);
  ASSERT_EQ(base->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), u"IDispatch");
  base->Release();
  // The same call with a special index: the cast turns -1 into the largest UINT.
  ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  ITypeInfo* vtable = nullptr;
  ASSERT_EQ(info->GetRefTypeInfo(ref, &vtable), S_OK);
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  // Both halves of the dual interface carry the same GUID, so only the type kind tells them apart.
  EXPECT_EQ(attr->guid, kDualIid);
  vtable->ReleaseTypeAttr(attr);
  vtable->Release();

  ITypeLib* owner = nullptr;
  UINT index = 99;
  // Also hands out a counted reference to the library, released below. Index 0 is this interface's
  // place in the library's own list.
  ASSERT_EQ(info->GetContainingTypeLib(&owner, &index), S_OK);
  EXPECT_EQ(owner, lib_);
  EXPECT_EQ(index, 0u);
  owner->Release();
  info->Release();
}

TEST_F(TypeLibTest, InvokesDescribedMembersThroughTheVtable) {
  // CoCreateInstance finds the server through the registry, which is empty of this class after
  // Reset.
  ASSERT_TRUE(RegisterInproc(kCounterClsid, ServerPath()));
  IWinsimTestDual* object = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWinsimTestDual),
                             reinterpret_cast<void**>(&object)),
            S_OK);
  ITypeInfo* info = Info(kDualIid);
  ASSERT_NE(info, nullptr);

  // Count = 41 (a property put with its named argument), then read back.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"41");  // coerced to the described VT_I4
  // The new value of a property put travels as a named argument with this reserved id, so the
  // parameters carry one argument and one name.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &putId, 1, 1};
  ASSERT_EQ(DispInvoke(object, info, 1, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  // The call converts the string for its own use; the original still belongs to the test and is
  // freed here.
  VariantClear(&value);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(
      DispInvoke(object, info, 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 41);

  // Describe(7, "n=", True): arguments arrive last first.
  VARIANT args[3];
  for (VARIANT& a : args) VariantInit(&a);
  // Index 0 holds the third argument, True, and index 2 holds the first, 7. Filling them in
  // reading order would call the member with its arguments reversed.
  args[0].vt = VT_BOOL;
  args[0].boolVal = VARIANT_TRUE;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"n=");
  args[2].vt = VT_I2;
  args[2].iVal = 7;
  DISPPARAMS call{args, nullptr, 3, 0};
  ASSERT_EQ(DispInvoke(object, info, 3, DISPATCH_METHOD, &call, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(Take(result.bstrVal), u"n=7!");
  // Take has already freed the string in result. VariantInit only marks the variant empty, whereas
  // VariantClear would free the string a second time.
  VariantInit(&result);

  struct Bad {
    const char* name;
    DISPID id;
    WORD flags;
    DISPPARAMS params;
    HRESULT expected;
    UINT argError;
  };
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"not a number");
  // These are plain copies that share their strings with args and text. Only the originals are
  // cleared after the loop, or the strings would be freed twice.
  VARIANT mixed[3] = {args[0], args[1], text};  // the first argument (last in the array) cannot be coerced
  // An argError of 99 means that the call left the variable alone. Only the type mismatch reports
  // a position, and that is the index in the array: 2, where the first argument sits. The first
  // row passes two of the three arguments, and the third names an argument of a plain method.
  const Bad bad[] = {
      {"wrong count", 3, DISPATCH_METHOD, {args, nullptr, 2, 0}, DISP_E_BADPARAMCOUNT, 99},
      {"argument not coercible", 3, DISPATCH_METHOD, {mixed, nullptr, 3, 0}, DISP_E_TYPEMISMATCH, 2},
      {"named arguments", 2, DISPATCH_METHOD, {args, &putId, 1, 1}, DISP_E_NONAMEDARGS, 99},
      {"getter only as method", 4, DISPATCH_PROPERTYGET, none, DISP_E_MEMBERNOTFOUND, 99},
      {"no call description", 5, DISPATCH_METHOD, none, E_NOTIMPL, 99},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    UINT argError = 99;
    // DispInvoke takes a pointer to non-const parameters, so each row is copied out of the const
    // table.
    DISPPARAMS params = b.params;
    EXPECT_EQ(DispInvoke(object, info, b.id, b.flags, &params, &result, nullptr, &argError), b.expected);
    EXPECT_EQ(argError, b.argError);
    // A failed call must leave no half-built result behind.
    EXPECT_EQ(result.vt, VT_EMPTY);
  }
  VariantClear(&text);
  VariantClear(&args[1]);

  // A failing member: DISP_E_EXCEPTION, with its code and its error object's text.
  EXCEPINFO exception{};
  ASSERT_EQ(DispInvoke(object, info, 4, DISPATCH_METHOD, &none, nullptr, &exception, nullptr),
            DISP_E_EXCEPTION);
  // The return value only says that the member failed; the member's own code is carried in scode.
  EXPECT_EQ(exception.scode, E_ACCESSDENIED);
  EXPECT_EQ(Take(exception.bstrDescription), u"Counter failed");
  // The caller owns all three strings of the exception record. Take freed the description, and
  // SysFreeString accepts null for the others.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);

  // The count is still 41 from the property put above, so the 0 read below shows that Reset really
  // ran.
  ASSERT_EQ(DispInvoke(object, info, 2, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);  // Reset
  LONG count = -1;
  ASSERT_EQ(object->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  info->Release();
  object->Release();
}

TEST_F(TypeLibTest, InterfaceWithoutMembersFindsNothing) {
  ITypeInfo* info = Info(kEmptyDispatchIid);
  ASSERT_NE(info, nullptr);
  OLECHAR any[] = u"Anything";
  LPOLESTR names[] = {any};
  DISPID id = 0;
  EXPECT_EQ(DispGetIDsOfNames(info, names, 1, &id), DISP_E_UNKNOWNNAME);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  // DISPID_VALUE stands for an interface's default member. There is none here, so the lookup fails
  // before the null object matters.
  EXPECT_EQ(DispInvoke(nullptr, info, DISPID_VALUE, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(result.vt, VT_EMPTY);
  info->Release();
}

TEST_F(TypeLibTest, CoclassNamesItsDefaultInterface) {
  ITypeInfo* info = Info(kCounterClsid);
  ASSERT_NE(info, nullptr);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  // Two interfaces: the dual interface at index 0, which clients get by default, and the events
  // interface at index 1, a source the object calls rather than implements.
  EXPECT_EQ(attr->cImplTypes, 2);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
  info->ReleaseTypeAttr(attr);

  INT flags = 0;
  ASSERT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  ASSERT_EQ(info->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FSOURCE);
  EXPECT_EQ(info->GetImplTypeFlags(2, &flags), TYPE_E_ELEMENTNOTFOUND);

  HREFTYPE ref = 0;
  // A type reference is only a handle that this type information can resolve; GetRefTypeInfo turns
  // it into an object that needs its own release.
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  ITypeInfo* defaultInterface = nullptr;
  ASSERT_EQ(info->GetRefTypeInfo(ref, &defaultInterface), S_OK);
  ASSERT_EQ(defaultInterface->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kDualIid);
  defaultInterface->ReleaseTypeAttr(attr);
  defaultInterface->Release();

  // Creation through the type information goes through COM.
  ASSERT_TRUE(RegisterInproc(kCounterClsid, ServerPath()));
  ICounter* counter = nullptr;
  ASSERT_EQ(info->CreateInstance(nullptr, __uuidof(ICounter), reinterpret_cast<void**>(&counter)), S_OK);
  // A new object counts from zero, so its first increment gives 1.
  EXPECT_EQ(counter->Increment(), 1);
  counter->Release();
  info->Release();
}

TEST_F(TypeLibTest, LoadingPicksResourcesAndRefusesBadPaths) {
  ITypeLib* again = nullptr;
  // Loading a library that is still in use gives the same object with one more reference, which is
  // why again is released although it equals lib_.
  ASSERT_EQ(LoadTypeLib(path_.c_str(), &again), S_OK);
  EXPECT_EQ(again, lib_);  // the same loaded library
  again->Release();
  // A trailing \1 selects the first type library resource, the one a path without a number also
  // gives.
  ASSERT_EQ(LoadTypeLib((path_ + u"\\1").c_str(), &again), S_OK);
  EXPECT_EQ(again, lib_);
  again->Release();

  ITypeLib* second = nullptr;
  // The second resource is a separate library with its own GUID and version 2.10, stored as the
  // two numbers 2 and 10.
  ASSERT_EQ(LoadTypeLib((path_ + u"\\2").c_str(), &second), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(second->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kSecondLibid);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 10);
  second->ReleaseTLibAttr(attr);
  EXPECT_EQ(second->GetTypeInfoCount(), 0u);
  second->Release();

  ITypeLib* stdole = nullptr;
  // The standard OLE library is found by its bare name, without a folder.
  ASSERT_EQ(LoadTypeLib(u"stdole2.tlb", &stdole), S_OK);
  ASSERT_EQ(stdole->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  stdole->ReleaseTLibAttr(attr);
  stdole->Release();

  struct Case {
    const char* name;
    std::u16string path;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no such resource", path_ + u"\\3", TYPE_E_CANTLOADLIBRARY},
      {"no such file", Wide(BinDir() + "/no_such_library.so"), TYPE_E_CANTLOADLIBRARY},
      {"library without a type library", Wide(NoExportsPath()), TYPE_E_CANTLOADLIBRARY},
      {"empty path", u"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a valid pointer so that the null check below proves that a failed load clears
    // it. No reference is taken, so none is lost.
    ITypeLib* bad = lib_;
    EXPECT_EQ(LoadTypeLib(c.path.c_str(), &bad), c.expected);
    EXPECT_EQ(bad, nullptr);
  }
}

TEST_F(TypeLibTest, RegistrationWritesAndRemovesTheWindowsKeys) {
  // An interface of another library and another version of this one must survive.
  const std::string other = "Interface\\{5A7C0999-0000-0000-0000-000000000000}";
  ASSERT_TRUE(SetClassesValue(other + "\\TypeLib", "{5A7C0998-0000-0000-0000-000000000000}"));
  const std::string libKey = "TypeLib\\" + GuidString(kLibid);
  ASSERT_TRUE(SetClassesValue(libKey + "\\2.0", "older"));

  const std::u16string windowsPath = u"C:\\Program Files\\WinsimTest\\server.dll";
  // With no help folder given, the folder part of the library path is recorded under HELPDIR.
  ASSERT_EQ(RegisterTypeLib(lib_, windowsPath.c_str(), nullptr), S_OK);
  const std::string version = libKey + "\\1.0";
  const std::string dual = "Interface\\" + GuidString(kDualIid);
  const std::string events = "Interface\\" + GuidString(kEmptyDispatchIid);
  // The class id of the OLE Automation marshaler, registered as the proxy for interfaces that a
  // type library describes.
  const std::string proxy = "{00020424-0000-0000-C000-000000000046}";
  struct Value {
    std::string key;
    const char* name;
    std::string data;
  };
  // A null name stands for the default value of the key. The TypeLib key under an interface names
  // the library and version it came from.
  const Value values[] = {
      {version, nullptr, "WinsimTest Library"},
      {version + "\\0\\win32", nullptr, "C:\\Program Files\\WinsimTest\\server.dll"},
      {version + "\\FLAGS", nullptr, "0"},
      {version + "\\HELPDIR", nullptr, "C:\\Program Files\\WinsimTest"},
      {dual, nullptr, "IWinsimTestDual"},
      {dual + "\\ProxyStubClsid", nullptr, proxy},
      {dual + "\\ProxyStubClsid32", nullptr, proxy},
      {dual + "\\TypeLib", nullptr, GuidString(kLibid)},
      {dual + "\\TypeLib", "Version", "1.0"},
      {events, nullptr, "IWinsimTestEvents"},
      {events + "\\TypeLib", nullptr, GuidString(kLibid)},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.key + (v.name ? std::string(" ") + v.name : ""));
    EXPECT_EQ(ClassesValue(v.key, v.name), v.data);
  }
  // A plain vtable interface is not an automation interface.
  EXPECT_FALSE(ClassesKeyExists("Interface\\" + GuidString(__uuidof(ICounter))));

  ITypeLib* registered = nullptr;
  // The Windows path registered above names no file that can be loaded here, so it is replaced by
  // the real server before loading through the registry.
  ASSERT_TRUE(SetClassesValue(version + "\\0\\win32", ServerPath()));
  ASSERT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, &registered), S_OK);
  EXPECT_EQ(registered, lib_);
  registered->Release();
  // Versions 1.0 and 2.0 are present under the library key, so asking for major version 3 finds
  // nothing to load.
  EXPECT_EQ(LoadRegTypeLib(kLibid, 3, 0, 0, &registered), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(kSecondLibid, 1, 0, 0, &registered), TYPE_E_LIBNOTREGISTERED);

  // Removes the version key and the interfaces registered for this library. The foreign interface
  // and version 2.0 are checked below because both must outlast it.
  ASSERT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(ClassesKeyExists(version));
  EXPECT_FALSE(ClassesKeyExists(dual));
  EXPECT_FALSE(ClassesKeyExists(events));
  EXPECT_TRUE(ClassesKeyExists(other + "\\TypeLib"));
  EXPECT_EQ(ClassesValue(libKey + "\\2.0"), "older");
  // The version is already gone, so a second removal reports an error instead of passing silently.
  EXPECT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);

  // The library key goes with its last version.
  ASSERT_EQ(RegisterTypeLib(lib_, path_.c_str(), u"/help"), S_OK);
  EXPECT_EQ(ClassesValue(version + "\\HELPDIR"), "/help");
  // Version 2.0 has to go first; while it exists, removing 1.0 would leave the library key in
  // place.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, (libKey + "\\2.0").c_str()), ERROR_SUCCESS);
  ASSERT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(ClassesKeyExists(libKey));
}

TEST_F(TypeLibTest, LoadTypeLibExRegistersOnlyWhenAsked) {
  const std::string version = "TypeLib\\" + GuidString(kLibid) + "\\1.0";
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads without touching the registry, so the version key must still be absent.
  ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_NONE, &lib), S_OK);
  lib->Release();
  EXPECT_FALSE(ClassesKeyExists(version));
  ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_REGISTER, &lib), S_OK);
  lib->Release();
  EXPECT_EQ(ClassesValue(version + "\\0\\win32"), ServerPath());

  // Blocks the branch where interfaces are written, so registration fails although the library
  // itself can be loaded.
  winsim::control::RefuseRegistryKey(HKEY_CLASSES_ROOT, "Interface", winsim::control::RegistryRefusal::All);
  // Preset to a valid pointer so that null afterwards shows that no library is handed out when
  // registration fails.
  lib = lib_;
  EXPECT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_REGISTER, &lib), TYPE_E_REGISTRYACCESS);
  EXPECT_EQ(lib, nullptr);
}

TEST_F(TypeLibTest, ErrorObjectsPassThroughTheThread) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetSource(const_cast<LPOLESTR>(u"Quillpost"));
  create->SetDescription(const_cast<LPOLESTR>(u"It failed"));
  create->SetGUID(kDualIid);
  create->SetHelpContext(12);
  IErrorInfo* error = nullptr;
  // Setting and reading an error go through two interfaces of the same object. The new reference
  // keeps it alive when create is released next.
  ASSERT_EQ(create->QueryInterface(__uuidof(IErrorInfo), reinterpret_cast<void**>(&error)), S_OK);
  create->Release();
  // The thread holds a reference of its own, so the test can drop its pointer before fetching the
  // error again.
  ASSERT_EQ(SetErrorInfo(0, error), S_OK);
  error->Release();

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  ASSERT_NE(taken, nullptr);
  BSTR text = nullptr;
  ASSERT_EQ(taken->GetSource(&text), S_OK);
  EXPECT_EQ(Take(text), u"Quillpost");
  ASSERT_EQ(taken->GetDescription(&text), S_OK);
  EXPECT_EQ(Take(text), u"It failed");
  ASSERT_EQ(taken->GetHelpFile(&text), S_OK);
  // No help file was set: the call still succeeds and gives a null string.
  EXPECT_EQ(text, nullptr);
  GUID guid{};
  ASSERT_EQ(taken->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kDualIid);
  DWORD context = 0;
  ASSERT_EQ(taken->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 12u);
  taken->Release();

  // Taken once: the thread has none left.
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  // The variable still held the pointer released above, so null shows that the call cleared it
  // even with no error to return.
  EXPECT_EQ(taken, nullptr);
}

}  // namespace
