// The creatable OEAPI classes: their class objects, registered in the host process, and the toolbar ProgID.
#include <iterator>

#include "State.h"
#include "qp/com/unique.h"
#include "sim/Text.h"

namespace sim {
namespace {

// Serves COM activation for the classes in kClasses. RegisterClasses makes one ClassObject per
// table row and registers it with COM; CreateInstance then runs that row's create function, which
// builds the object on the shared link and queries it for the requested interface. The cookies
// RegisterClasses returns must go to RevokeClasses to take the classes back out.
template <class T>
HRESULT CreateOf(const LinkPtr& link, REFIID riid, void** ppv) {
  auto object = qp::com::Make<T>(link);
  return object->QueryInterface(riid, ppv);
}

HRESULT CreateToolbar(const LinkPtr& link, REFIID riid, void** ppv) {
  // The toolbar gets its id from the state before the object exists, because the object is built
  // around that id.
  const long id = link->state->AddToolbar(ToolbarData::Place::Detached, 0, 0);
  auto object = qp::com::Make<ToolbarObj>(link, id, 0, 0);
  return object->QueryInterface(riid, ppv);
}

struct CreatableClass {
  const GUID* clsid;
  const char* name;
  ClassObject::Create create;
};

const CreatableClass kClasses[] = {
    {&oeapi::CLSID_OEAPIObj, "OEAPIObj", &CreateOf<ApiObj>},
    {&oeapi::CLSID_OEFolderManager, "OEFolderManager", &CreateOf<FolderManagerObj>},
    {&oeapi::CLSID_OEIdentity, "OEIdentity", &CreateOf<IdentityObj>},
    {&oeapi::CLSID_OEAPIInit, "OEAPIInit", &CreateOf<InitObj>},
    {&oeapi::CLSID_OEToolbar, "OEToolbar", &CreateToolbar},
};

const char* ClassName(REFCLSID clsid) {
  for (const auto& c : kClasses)
    if (IsEqualGUID(*c.clsid, clsid)) return c.name;
  return "?";
}

std::string GuidText(REFGUID guid) {
  // A GUID in registry form is 38 characters plus the terminating null, so 40 is enough.
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return ToUtf8(qp::com::ToU16(text));
}

}  // namespace

HRESULT ClassObject::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return qp::com::ComBoundary([&]() -> HRESULT {
    SimulatorState* s = link_->state;
    if (!s) return E_UNEXPECTED;
    // The call is journaled before the fault checks, so an activation made to fail still shows up.
    if (s->journal().Enabled())
      s->journal().RecordCall(std::string("CoCreateInstance(") + ClassName(clsid_) + ")");
    if (auto failure = s->faults().CountOperation()) return *failure;
    if (auto failure = s->faults().CreationFailure(clsid_)) return *failure;
    return create_(link_, riid, ppv);
  });
}

std::vector<DWORD> RegisterClasses(const LinkPtr& link) {
  std::vector<DWORD> cookies;
  // With the room reserved up front, push_back cannot fail after a successful registration and
  // lose a cookie the guard needs.
  cookies.reserve(std::size(kClasses));
  // A failure part-way (COM's refusal or no memory) leaves no class registered.
  auto revoke = qp::com::MakeScopeExit([&cookies] { RevokeClasses(cookies); });
  for (const auto& c : kClasses) {
    // COM holds its own reference once registration succeeds, so the local one may end with the
    // loop pass.
    auto factory = qp::com::Make<ClassObject>(link, *c.clsid, c.create);
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(*c.clsid, static_cast<IUnknown*>(factory.get()),
                                             CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) throw qp::com::ComError(hr, std::string("CoRegisterClassObject failed for ") + c.name);
    cookies.push_back(cookie);
  }
  // CLSIDFromProgID("OEAPI.OEToolbar") reads HKCR\OEAPI.OEToolbar\CLSID.
  const std::string clsid = GuidText(oeapi::CLSID_OEToolbar);
  qp::com::UniqueHKey key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, "OEAPI.OEToolbar\\CLSID", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, key.put(), nullptr) == ERROR_SUCCESS)
    RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                   static_cast<DWORD>(clsid.size() + 1));
  // From here on the classes stay registered, and the caller owns the cookies.
  revoke.dismiss();
  return cookies;
}

// Clearing the list makes a second call with it do nothing.
void RevokeClasses(std::vector<DWORD>& cookies) {
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  cookies.clear();
}

}  // namespace sim
