// The test plug-in library's module: a TzebOECOMAddInModule whose stored form binds every lifecycle event to
// a handler that writes it to the log (and to the file named by QP_TEST_MODULE_LOG, for other processes).
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "TestPluginControl.h"
#include "qp/com/server.h"
#include "quillpost/QuillpostOEClass.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Trace.h"

namespace quillpost::testing {
namespace {

// A local static is built on first use, so the initializer at namespace scope further down can
// reach it whatever the order of initialization. The exported function hands out the address of
// this same object.
TestPluginControl& Control() {
  static TestPluginControl control;
  return control;
}

// The file is opened and closed for each line, so what was logged stays readable even if the
// process ends abruptly. Without the variable, or with an empty one, the line is kept in memory
// alone.
void Note(const std::string& line) {
  Control().log.push_back(line);
  if (const char* path = std::getenv("QP_TEST_MODULE_LOG"); path && *path) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
  }
}

void RecordTrace(std::string_view text) {
  // The prefix is what TestPluginControl::Events() filters on; without it trace texts would mix
  // with the lifecycle events.
  Note("trace: " + std::string(text));
}

// Any failure to open counts as absent, a refused access included.
bool KeyExists(HKEY root, const char* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Which parts of the registration exist while a registration handler runs.
void NoteRegistry(const zeb::TzebOECOMAddInModule& module) {
  const std::string valueName = module.AddinName() + " (QuillpostOE.QuillpostOEClass)";
  bool value = false;
  HKEY plugins = nullptr;
  // Looks under the root that the module is set to register in, so ModuleCreate must have applied
  // the test's setting before this runs.
  if (RegOpenKeyExA(module.RegisterForAllUsers() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kOEAPIPluginsKey,
                    0, KEY_READ, &plugins) == ERROR_SUCCESS) {
    // With null for type, data and size the call asks just whether the value exists.
    value = RegQueryValueExA(plugins, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(plugins);
  }
  Note(std::string("registry: value ") + (value ? "present" : "absent") + ", class keys " +
       (KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{82856651-DD6C-4B34-87DF-35143F8ACD67}\\InprocServer32")
            ? "present"
            : "absent") +
       ", type library " +
       (KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{64FA2B2C-FBFD-4139-A36E-DB9276C22903}") ? "present"
                                                                                        : "absent"));
}

// The two kinds take different routes through the caller. A vcl::Exception is reported and the
// work goes on, while the std::runtime_error leaves registration and makes it fail. Raise::Nothing
// falls through both tests.
void RaiseAs(Raise what, const std::string& where) {
  if (what == Raise::Exception) throw vcl::Exception(where + " failed");
  if (what == Raise::OtherObject) throw std::runtime_error(where + " failed");
}

}  // namespace

// Handlers that can raise log their event first, so the log shows that they ran even when a test
// makes them fail. Settings and faults are read from Control() at the moment of the event, not
// when the module is constructed.
class TTestAddInModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TTestAddInModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TTestAddInModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}
  ~TTestAddInModule() override {
    Note("freed");
    // Calling an empty std::function throws, and an exception leaving a destructor ends the
    // process, hence the test.
    if (Control().onFreed) Control().onFreed();
  }

  // These strings are the names by which the stored form finds its handlers. A method can be
  // renamed in C++, but its string has to stay in step with the form.
  static void DescribeClass(vcl::TClassBuilder<TTestAddInModule>& c) {
    c.Method("ModuleCreate", &TTestAddInModule::ModuleCreate);
    c.Method("ModuleDestroy", &TTestAddInModule::ModuleDestroy);
    c.Method("AfterAddinRegister", &TTestAddInModule::AfterAddinRegister);
    c.Method("BeforeAddinUnregister", &TTestAddInModule::BeforeAddinUnregister);
    c.Method("AddinInitialize", &TTestAddInModule::AddinInitialize);
    c.Method("AddinStartupComplete", &TTestAddInModule::AddinStartupComplete);
    c.Method("AddinBeginShutdown", &TTestAddInModule::AddinBeginShutdown);
    c.Method("AddinFinalize", &TTestAddInModule::AddinFinalize);
    c.Method("ModuleError", &TTestAddInModule::ModuleError);
  }

  void ModuleCreate(vcl::TObject*) {
    // Without a name from the test the one from the stored form stays. The event is logged after
    // the change, so it shows the name in effect.
    if (Control().addinName) SetAddinName(*Control().addinName);
    SetRegisterForAllUsers(Control().registerForAllUsers);
    Note("OnCreate " + AddinName());
  }
  void ModuleDestroy(vcl::TObject*) { Note("OnDestroy"); }
  void AfterAddinRegister(vcl::TObject*) {
    // The registry is examined before the fault is raised, so a test gets both lines even for a
    // failing handler.
    Note("OnAfterAddinRegister" + State());
    NoteRegistry(*this);
    RaiseAs(Control().raiseInAfterRegister, "OnAfterAddinRegister");
  }
  void BeforeAddinUnregister(vcl::TObject*) {
    Note("OnBeforeAddinUnregister" + State());
    NoteRegistry(*this);
    RaiseAs(Control().raiseInBeforeUnregister, "OnBeforeAddinUnregister");
  }
  void AddinInitialize(vcl::TObject*) {
    Note("OnAddinInitialize" + State());
    RaiseAs(Control().raiseInAddinInitialize, "OnAddinInitialize");
  }
  void AddinStartupComplete(vcl::TObject*) { Note("OnAddinStartupComplete" + State()); }
  void AddinBeginShutdown(vcl::TObject*) { Note("OnAddinBeginShutdown" + State()); }
  void AddinFinalize(vcl::TObject*) { Note("OnAddinFinalize" + State()); }
  void ModuleError(const vcl::Exception& e, bool& handled) {
    Note("OnError " + e.Message());
    // The answer decides whether the error is also shown: with true no message box appears.
    handled = Control().handleErrors;
  }

 private:
  // What the handler sees: the application object and its OEAPI connections, and the host kind.
  std::string State() const {
    // During registration there is no application object, so the text is " (no application)". In a
    // running Windows Mail it is " (main object connected, folder manager connected, Windows
    // Mail)".
    const zeb::TzebOEApplication* app = OEApplication();
    if (!app) return std::string(" (no application") + (IsWindowsMail() ? ", Windows Mail)" : ")");
    return std::string(" (main object ") + (app->OEAPIObj() ? "connected" : "missing") + ", folder manager " +
           (app->FolderManager() ? "connected" : "missing") + (IsWindowsMail() ? ", Windows Mail)" : ")");
  }
};

namespace {

// The initializer runs when the library is loaded, before a caller can ask for an export. The
// recorder is set first so that traces from the factory's creation onwards are kept.
const bool factoryCreated = [] {
  zeb::SetTraceRecorder(&RecordTrace);
  vcl::ComServer().AddFactory<TzebOEFactory>(kQuillpostOEClass, identity::QuillpostOEClassIdentity::Id,
                                             &TTestAddInModule::StaticClass());
  return true;
}();

}  // namespace
}  // namespace quillpost::testing

QP_COM_EXPORT quillpost::testing::TestPluginControl* QpTestPluginControl() {
  // The caller gets a borrowed pointer, valid while the library stays loaded. Both sides then work
  // on the same object, so a test's settings take effect without another call.
  return &quillpost::testing::Control();
}
