// COM objects and their class factories.
#include "vcl/ComObj.h"

#include <algorithm>

#include "qp/com/result.h"
#include "qp/com/server.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"
#include "vcl/ComServ.h"

namespace vcl {
namespace {

const char* ThreadingModelName(TThreadingModel model) {
  switch (model) {
    case tmSingle:
      return "";
    case tmApartment:
      return "Apartment";
    case tmFree:
      return "Free";
    case tmBoth:
      return "Both";
    case tmNeutral:
      return "Neutral";
  }
  return "";
}

// Name and help string of a type in the server's type library.
void DocumentationOf(TComServer& server, const GUID& id, std::string& name, std::string& help) {
  qp::com::ComPtr<ITypeInfo> info;
  const HRESULT hr = server.TypeLib()->GetTypeInfoOfGuid(id, info.put());
  if (FAILED(hr)) throw EOleSysError("The class " + GUIDToString(id) + " is not in the type library", hr);
  qp::com::UniqueBstr rawName;
  qp::com::UniqueBstr rawHelp;
  // A type without documentation leaves both empty.
  (void)info->GetDocumentation(-1, rawName.put(), rawHelp.put(), nullptr, nullptr);
  name = qp::com::WideToAnsi(qp::com::ToU16(rawName.get()));
  help = qp::com::WideToAnsi(qp::com::ToU16(rawHelp.get()));
}

}  // namespace

void TComClassManager::AddObjectFactory(std::unique_ptr<TComObjectFactory> factory) {
  factories_.push_back(std::move(factory));
}

TComObjectFactory* TComClassManager::GetFactoryFromClassID(const CLSID& classId) const noexcept {
  for (const auto& factory : factories_)
    if (IsEqualCLSID(factory->ClassID(), classId)) return factory.get();
  return nullptr;
}

TComClassManager& ComClassManager() {
  static TComClassManager manager;
  return manager;
}

void CreateRegKey(const TRegistryRow& row) {
  qp::com::UniqueHKey opened;
  LONG status = RegCreateKeyExA(row.root, row.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                nullptr, opened.put(), nullptr);
  if (status == ERROR_SUCCESS)
    status = RegSetValueExA(opened.get(), row.valueName.empty() ? nullptr : row.valueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(row.data.c_str()),
                            static_cast<DWORD>(row.data.size() + 1));
  if (status != ERROR_SUCCESS)
    throw EOleRegistrationError(Format("Error creating system registry entry (%s)", row.key),
                                HRESULT_FROM_WIN32(status));
}

void DeleteRegKey(HKEY root, const std::string& key) {
  RegDeleteKeyA(root, key.c_str());
}

TComObjectFactory::TComObjectFactory(TComServer& comServer, TComClass comClass, const CLSID& classId,
                                     std::string className, std::string description,
                                     TClassInstancing instancing, TThreadingModel threadingModel)
    : comServer_(comServer),
      comClass_(comClass),
      classId_(classId),
      className_(std::move(className)),
      description_(std::move(description)),
      instancing_(instancing),
      threadingModel_(threadingModel) {}

HRESULT TComObjectFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, __uuidof(IUnknown)) && !IsEqualIID(riid, __uuidof(IClassFactory)))
    return E_NOINTERFACE;
  AddRef();
  *ppv = static_cast<IClassFactory*>(this);
  return S_OK;
}

ULONG TComObjectFactory::AddRef() {
  qp::com::Server::Instance().FactoryCreated();
  return static_cast<ULONG>(++refs_);
}

// The server owns the factory: the last client reference does not free it.
ULONG TComObjectFactory::Release() {
  // A client releasing more than it holds must not unbalance the server's counts.
  long current = refs_.load();
  while (current > 0 && !refs_.compare_exchange_weak(current, current - 1)) {
  }
  if (current <= 0) return 0;
  qp::com::Server::Instance().FactoryDestroyed();
  return static_cast<ULONG>(current - 1);
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    TComObject* object = comClass_.Create();
    qp::com::ComPtr<IUnknown> unknown = qp::com::Attach(object->ComUnknown());
    object->factory_ = this;
    object->Initialize();
    return unknown->QueryInterface(riid, ppv);
  } catch (const Exception& e) {
    if (showErrors_) MessageBoxA(nullptr, e.Message().c_str(), "DAX Error", MB_OK | MB_ICONSTOP);
  } catch (const std::exception& e) {
    // A failure of the runtime below (a COM error, no memory) is shown the same way.
    if (showErrors_) MessageBoxA(nullptr, e.what(), "DAX Error", MB_OK | MB_ICONSTOP);
  } catch (...) {
  }
  return E_UNEXPECTED;
}

HRESULT TComObjectFactory::LockServer(BOOL lock) {
  qp::com::Server::Instance().Lock(lock != FALSE);
  return S_OK;
}

void TComObjectFactory::LoadNames(std::string&, std::string&) const {}

std::string TComObjectFactory::ProgID() const {
  if (ClassName().empty()) return {};
  return comServer_.ServerName() + "." + ClassName();
}

std::vector<TRegistryRow> TComObjectFactory::RegistryRows() const {
  const std::string clsidKey = "CLSID\\" + GUIDToString(classId_);
  const std::string progId = ProgID();
  const HKEY root = HKEY_CLASSES_ROOT;
  std::vector<TRegistryRow> rows = {
      {root, clsidKey, "", Description()},
      {root, clsidKey + "\\InprocServer32", "", comServer_.ServerFileName()},
  };
  if (const char* model = ThreadingModelName(threadingModel_); *model)
    rows.push_back({root, clsidKey + "\\InprocServer32", "ThreadingModel", model});
  if (!progId.empty()) {
    rows.push_back({root, progId, "", Description()});
    rows.push_back({root, progId + "\\Clsid", "", GUIDToString(classId_)});
    rows.push_back({root, clsidKey + "\\ProgID", "", progId});
  }
  return rows;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
  if (instancing_ == ciInternal) return;
  const std::vector<TRegistryRow> rows = RegistryRows();
  if (Register) {
    for (const TRegistryRow& row : rows) CreateRegKey(row);
    return;
  }
  // Each key once, in the reverse order of its first row: subkeys go before their parents.
  std::vector<const TRegistryRow*> keys;
  for (const TRegistryRow& row : rows) {
    const bool seen = std::any_of(keys.begin(), keys.end(), [&](const TRegistryRow* k) {
      return k->root == row.root && SameText(k->key, row.key);
    });
    if (!seen) keys.push_back(&row);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) DeleteRegKey((*it)->root, (*it)->key);
}

TAutoObjectFactory::TAutoObjectFactory(TComServer& comServer, TComClass autoClass, const CLSID& classId,
                                       TClassInstancing instancing, TThreadingModel threadingModel)
    : TComObjectFactory(comServer, autoClass, classId, "", "", instancing, threadingModel) {}

void TAutoObjectFactory::LoadNames(std::string& className, std::string& description) const {
  DocumentationOf(ComServer(), ClassID(), className, description);
}

std::vector<TRegistryRow> TAutoObjectFactory::RegistryRows() const {
  std::vector<TRegistryRow> rows = TComObjectFactory::RegistryRows();
  ITypeLib* library = ComServer().TypeLib();
  TLIBATTR* attr = nullptr;
  qp::com::ThrowIfFailed(library->GetLibAttr(&attr));
  const auto releaseAttr = qp::com::MakeScopeExit([&] { library->ReleaseTLibAttr(attr); });
  const std::string clsidKey = "CLSID\\" + GUIDToString(ClassID());
  const std::string version =
      Format("%d.%d", static_cast<int>(attr->wMajorVerNum), static_cast<int>(attr->wMinorVerNum));
  const std::string libraryId = GUIDToString(attr->guid);
  rows.push_back({HKEY_CLASSES_ROOT, clsidKey + "\\Version", "", version});
  rows.push_back({HKEY_CLASSES_ROOT, clsidKey + "\\TypeLib", "", libraryId});
  return rows;
}

}  // namespace vcl
