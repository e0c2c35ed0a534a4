// COM objects and their class factories.
#include "vcl/ComObj.h"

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

std::string GuidText(const GUID& id) { return GUIDToString(id); }

// Name and help string of a type in the server's type library.
void DocumentationOf(TComServer& server, const GUID& id, std::string& name, std::string& help) {
  qp::com::ComPtr<ITypeInfo> info;
  const HRESULT hr = server.TypeLib()->GetTypeInfoOfGuid(id, info.put());
  if (FAILED(hr)) throw EOleSysError("The class " + GuidText(id) + " is not in the type library", hr);
  BSTR rawName = nullptr;
  BSTR rawHelp = nullptr;
  info->GetDocumentation(-1, &rawName, &rawHelp, nullptr, nullptr);
  qp::com::UniqueBstr ownedName(rawName), ownedHelp(rawHelp);
  name = qp::com::WideToAnsi(qp::com::ToU16(rawName));
  help = qp::com::WideToAnsi(qp::com::ToU16(rawHelp));
}

}  // namespace

void CreateRegKey(const std::string& key, const std::string& valueName, const std::string& data) {
  HKEY raw = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                nullptr, &raw, nullptr);
  qp::com::UniqueHKey opened(raw);
  if (status == ERROR_SUCCESS)
    status = RegSetValueExA(raw, valueName.empty() ? nullptr : valueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
  if (status != ERROR_SUCCESS)
    throw EOleRegistrationError(Format("Error creating system registry entry (%s)", key),
                                HRESULT_FROM_WIN32(status));
}

void DeleteRegKey(const std::string& key) { RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str()); }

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
  if (!IsEqualIID(riid, __uuidof(IUnknown)) && !IsEqualIID(riid, __uuidof(IClassFactory))) return E_NOINTERFACE;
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
  qp::com::Server::Instance().FactoryDestroyed();
  return static_cast<ULONG>(--refs_);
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
  const std::string clsidKey = "CLSID\\" + GuidText(classId_);
  const std::string progId = ProgID();
  std::vector<TRegistryRow> rows = {
      {clsidKey, "", Description()},
      {clsidKey + "\\InprocServer32", "", comServer_.ServerFileName()},
  };
  if (const char* model = ThreadingModelName(threadingModel_); *model)
    rows.push_back({clsidKey + "\\InprocServer32", "ThreadingModel", model});
  if (!progId.empty()) {
    rows.push_back({progId, "", Description()});
    rows.push_back({progId + "\\Clsid", "", GuidText(classId_)});
    rows.push_back({clsidKey + "\\ProgID", "", progId});
  }
  return rows;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
  if (instancing_ == ciInternal) return;
  const std::string clsidKey = "CLSID\\" + GuidText(classId_);
  if (Register) {
    for (const TRegistryRow& row : RegistryRows()) CreateRegKey(row.Key, row.ValueName, row.Data);
    return;
  }
  // Subkeys before their parents: the automation keys, the ProgID keys, then the class itself.
  DeleteRegKey(clsidKey + "\\TypeLib");
  DeleteRegKey(clsidKey + "\\Version");
  const std::string progId = ProgID();
  if (!progId.empty()) {
    DeleteRegKey(clsidKey + "\\ProgID");
    DeleteRegKey(progId + "\\Clsid");
    DeleteRegKey(progId);
  }
  DeleteRegKey(clsidKey + "\\InprocServer32");
  DeleteRegKey(clsidKey);
}

TAutoObjectFactory::TAutoObjectFactory(TComServer& comServer, TComClass autoClass, const CLSID& classId,
                                       TClassInstancing instancing, TThreadingModel threadingModel)
    : TComObjectFactory(comServer, autoClass, classId, "", "", instancing, threadingModel) {}

void TAutoObjectFactory::LoadNames(std::string& className, std::string& description) const {
  DocumentationOf(ComServer(), ClassID(), className, description);
}

std::vector<TRegistryRow> TAutoObjectFactory::RegistryRows() const {
  std::vector<TRegistryRow> rows = TComObjectFactory::RegistryRows();
  TLIBATTR* attr = nullptr;
  ITypeLib* library = ComServer().TypeLib();
  qp::com::ThrowIfFailed(library->GetLibAttr(&attr));
  const std::string clsidKey = "CLSID\\" + GuidText(ClassID());
  rows.push_back({clsidKey + "\\Version", "", Format("%d.%d", static_cast<int>(attr->wMajorVerNum), static_cast<int>(attr->wMinorVerNum))});
  rows.push_back({clsidKey + "\\TypeLib", "", GuidText(attr->guid)});
  library->ReleaseTLibAttr(attr);
  return rows;
}

}  // namespace vcl
