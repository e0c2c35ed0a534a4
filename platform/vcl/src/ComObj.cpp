// COM objects and their class factories.
#include "vcl/ComObj.h"

#include "qp/com/result.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"
#include "vcl/ComServ.h"

namespace vcl {
namespace {

// The names are the strings COM reads from a class's ThreadingModel registry value. tmSingle has
// no such string and gives an empty one, as does a value outside the enumeration, which falls
// through to the last return.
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
  // The id goes into the message because a class id that is missing from the library fails here,
  // before any name is read.
  if (FAILED(hr)) throw EOleSysError("The class " + GUIDToString(id) + " is not in the type library", hr);
  qp::com::UniqueBstr rawName;
  qp::com::UniqueBstr rawHelp;
  // A type without documentation leaves both empty.
  (void)info->GetDocumentation(-1, rawName.put(), rawHelp.put(), nullptr, nullptr);
  name = qp::com::WideToAnsi(qp::com::ToU16(rawName.get()));
  help = qp::com::WideToAnsi(qp::com::ToU16(rawHelp.get()));
}

}  // namespace

// The manager owns the factories and keeps them in order of registration. Because it stores
// pointers, growing the vector does not move a factory that others already point to.
void TComClassManager::AddObjectFactory(std::unique_ptr<TComObjectFactory> factory) {
  factories_.push_back(std::move(factory));
}

// Linear search that returns the first match, so with two factories for one class id the earlier
// one creates the objects. The pointer stays owned by the manager; null means the id is unknown.
TComObjectFactory* TComClassManager::GetFactoryFromClassID(const CLSID& classId) const noexcept {
  for (const auto& factory : factories_)
    if (IsEqualCLSID(factory->ClassID(), classId)) return factory.get();
  return nullptr;
}

TComClassManager& ComClassManager() {
  static TComClassManager manager;
  return manager;
}

TComObjectFactory::TComObjectFactory(TComServer& ComServer, TComClass ComClass, const CLSID& ClassID,
                                     std::string ClassName, std::string Description,
                                     TClassInstancing Instancing, TThreadingModel ThreadingModel)
    : comServer_(ComServer),
      comClass_(ComClass),
      classId_(ClassID),
      className_(std::move(ClassName)),
      description_(std::move(Description)),
      instancing_(Instancing),
      threadingModel_(ThreadingModel) {}

// Attach puts the new object under a smart pointer before Initialize runs, so a throwing
// Initialize does not leak it. factory_ is set first so that Initialize can already use it. The
// caller's reference comes from QueryInterface, whose failure code is returned without a message
// box.
HRESULT TComObjectFactory::CreateInstance(REFIID riid, void** ppv) {
  try {
    TComObject* object = comClass_.Create();
    qp::com::ComPtr<IUnknown> unknown = qp::com::Attach(object->ComUnknown());
    object->factory_ = this;
    object->Initialize();
    return unknown->QueryInterface(riid, ppv);
  } catch (const std::exception& e) {
    // A failure of the runtime below (a COM error, no memory) is shown the same way as an Exception.
    if (showErrors_) MessageBoxA(nullptr, e.what(), "DAX Error", MB_OK | MB_ICONSTOP);
    // The message box does not end the failure: the exception still travels on to the caller.
    throw;
  }
}

void TComObjectFactory::LoadNames(std::string&, std::string&) const {}

// For example, library "Shop" and class "Cart" give "Shop.Cart". A class without a name gets no
// ProgID. ServerName may have to load the type library, so this can throw.
std::string TComObjectFactory::ProgID() const {
  if (ClassName().empty()) return {};
  return comServer_.ServerName() + "." + ClassName();
}

qp::com::ClassRegistration TComObjectFactory::Registration() const {
  return {classId_, ProgID(), Description(), ThreadingModelName(threadingModel_), "", std::nullopt};
}

std::vector<TRegistryRow> TComObjectFactory::RegistryRows() const {
  return qp::com::ClassRegistryRows(Registration(), comServer_.ServerFileName(), comServer_.Scope());
}

void TComObjectFactory::UpdateRegistry(bool Register) {
  // Internal classes are not creatable from outside, so they get no registry entries and there are
  // none to remove.
  if (instancing_ == ciInternal) return;
  // Writing and deleting start from the same rows, so unregistering addresses the keys that
  // registering made. The rows depend on the server's current scope.
  const std::vector<TRegistryRow> rows = RegistryRows();
  if (Register)
    qp::com::WriteRegistryRows(rows);
  else
    qp::com::DeleteRegistryKeys(rows);
}

// The empty names are placeholders: LoadNames takes both from the type library entry of the class
// id.
TAutoObjectFactory::TAutoObjectFactory(TComServer& ComServer, TComClass AutoClass, const CLSID& ClassID,
                                       TClassInstancing Instancing, TThreadingModel ThreadingModel)
    : TComObjectFactory(ComServer, AutoClass, ClassID, "", "", Instancing, ThreadingModel) {}

void TAutoObjectFactory::LoadNames(std::string& className, std::string& description) const {
  DocumentationOf(ComServer(), ClassID(), className, description);
}

qp::com::ClassRegistration TAutoObjectFactory::Registration() const {
  qp::com::ClassRegistration registration = TComObjectFactory::Registration();
  ITypeLib* library = ComServer().TypeLib();
  TLIBATTR* attr = nullptr;
  qp::com::ThrowIfFailed(library->GetLibAttr(&attr));
  // The attributes belong to the library and must go back to it, also when Format throws. The
  // version and GUID are copied out before that happens; major 1 and minor 0 become "1.0".
  const auto releaseAttr = qp::com::MakeScopeExit([&] { library->ReleaseTLibAttr(attr); });
  registration.version =
      Format("%d.%d", static_cast<int>(attr->wMajorVerNum), static_cast<int>(attr->wMinorVerNum));
  registration.typeLib = attr->guid;
  return registration;
}

}  // namespace vcl
