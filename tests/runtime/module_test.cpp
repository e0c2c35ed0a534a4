// TzebOECOMAddInModule: published properties, guarded lifecycle events, the error report and the start and
// stop of the application object without OEAPI.
#include <functional>

#include "RuntimeFixture.h"
#include "vcl/Streaming.h"

namespace runtime_test {
namespace {

using Module = vcl::TOwned<TRecordingModule>;

// Creates the recording module that each test examines on its own, with no host running. The
// module's handlers, the error dialogs and the trace calls write to the shared Sequence and Traces
// logs, so a test sets properties, fires an event or calls DoError, and compares the logs with the
// expected order. Tests that loop over cases clear the logs they compare, because the fixture
// lives through the whole loop.
Module NewModule() {
  return vcl::CreateNew<TRecordingModule>(nullptr);
}

using RuntimeModuleTest = RuntimeTest;

TEST_F(RuntimeModuleTest, AFreshModuleHoldsNothing) {
  Module module = NewModule();
  EXPECT_EQ(module->OEApplication(), nullptr);
  EXPECT_FALSE(module->IsWindowsMail());
  EXPECT_FALSE(module->RegisterForAllUsers());
  EXPECT_FALSE(module->OnKeyDown().Assigned());
  // Published properties are the ones found by name in the class information, and a stored form
  // can set only those. The last three names must stay out of it.
  const vcl::TClassInfo& info = TRecordingModule::StaticClass();
  for (const char* name : {"AddinName", "RegisterForAllUsers", "OnAfterAddinRegister",
                           "OnBeforeAddinUnregister", "OnAddinInitialize", "OnAddinStartupComplete",
                           "OnAddinBeginShutdown", "OnAddinFinalize", "OnError"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(info.FindProperty(name), nullptr);
  }
  EXPECT_EQ(info.FindProperty("OnKeyDown"), nullptr);
  EXPECT_EQ(info.FindProperty("IsWindowsMail"), nullptr);
  EXPECT_EQ(info.FindProperty("OEApplication"), nullptr);
}

TEST_F(RuntimeModuleTest, TheStoredFormSetsNameChoiceAndHandlers) {
  Module module = NewModule();
  // The handler names in the text are resolved to methods of the module itself. An event the text
  // does not mention, such as OnAddinFinalize, stays unassigned.
  vcl::ReadComponentText(
      "object RecordingModule: TRecordingModule\n"
      "  AddinName = 'Quillpost'\n"
      "  RegisterForAllUsers = True\n"
      "  OnAddinInitialize = Lifecycle\n"
      "  OnError = ModuleError\n"
      "end\n",
      *module);
  EXPECT_EQ(module->AddinName(), "Quillpost");
  EXPECT_TRUE(module->RegisterForAllUsers());
  EXPECT_TRUE(module->OnAddinInitialize().Assigned());
  EXPECT_TRUE(module->OnError().Assigned());
  EXPECT_FALSE(module->OnAddinFinalize().Assigned());
}

// The six firing operations, each with the event it fires.
struct Firing {
  const char* name;
  // Pointers to members pair each setter with its firing method, so one loop can prove that the
  // setter feeds exactly that event.
  void (zeb::TzebOECOMAddInModule::*set)(const vcl::TNotifyEvent&);
  void (zeb::TzebOECOMAddInModule::*fire)();
};
const Firing kFirings[] = {
    {"OnAfterAddinRegister", &zeb::TzebOECOMAddInModule::SetOnAfterAddinRegister,
     &zeb::TzebOECOMAddInModule::DoAfterAddinRegister},
    {"OnBeforeAddinUnregister", &zeb::TzebOECOMAddInModule::SetOnBeforeAddinUnregister,
     &zeb::TzebOECOMAddInModule::DoBeforeAddinUnregister},
    {"OnAddinInitialize", &zeb::TzebOECOMAddInModule::SetOnAddinInitialize,
     &zeb::TzebOECOMAddInModule::DoAddinInitialize},
    {"OnAddinStartupComplete", &zeb::TzebOECOMAddInModule::SetOnAddinStartupComplete,
     &zeb::TzebOECOMAddInModule::DoAddinStartupComplete},
    {"OnAddinBeginShutdown", &zeb::TzebOECOMAddInModule::SetOnAddinBeginShutdown,
     &zeb::TzebOECOMAddInModule::DoAddinBeginShutdown},
    {"OnAddinFinalize", &zeb::TzebOECOMAddInModule::SetOnAddinFinalize,
     &zeb::TzebOECOMAddInModule::DoAddinFinalize},
};

TEST_F(RuntimeModuleTest, LifecycleEventsAreGuarded) {
  for (const Firing& f : kFirings) {
    SCOPED_TRACE(f.name);
    Module module = NewModule();
    module->SetAddinName("Quillpost");
    // Unassigned: nothing.
    Sequence().clear();
    (module.get()->*f.fire)();
    EXPECT_TRUE(Sequence().empty());
    // Assigned: called with the module as sender; an Exception goes to DoError and the firing returns.
    (module.get()->*f.set)(vcl::TNotifyEvent(module.get(), &TRecordingModule::Lifecycle));
    module->raise = Raise::Exception;
    EXPECT_NO_THROW((module.get()->*f.fire)());
    // The handler logs its call before it raises, so the order shows that the handler ran first
    // and the report followed. The dialog text is built from the add-in name and the exception's
    // message, "boom".
    EXPECT_EQ(Sequence(),
              (std::vector<std::string>{
                  "handler", "dialog: Quillpost error: the add-in has fired an exception.\r\nboom"}));
    // Anything else passes on, without a report.
    Sequence().clear();
    // This raises a std::runtime_error, which is not a vcl::Exception and so falls outside the
    // guard.
    module->raise = Raise::OtherObject;
    EXPECT_THROW((module.get()->*f.fire)(), std::runtime_error);
    EXPECT_EQ(Sequence(), std::vector<std::string>{"handler"});
  }
}

TEST_F(RuntimeModuleTest, DoErrorOffersTheExceptionToOnErrorFirst) {
  // The handles value counts only when assignOnError is true, since otherwise no handler is there
  // to read it. The expected list holds the OnError call and the dialog in the order they must
  // occur.
  struct Case {
    const char* name;
    bool assignOnError;
    bool handles;
    std::string addinName;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"handled: no dialog", true, true, "Quillpost", {"OnError bad thing"}},
      {"not handled: the dialog after OnError",
       true,
       false,
       "Quillpost",
       {"OnError bad thing", "dialog: Quillpost error: the add-in has fired an exception.\r\nbad thing"}},
      {"no OnError",
       false,
       false,
       "Quillpost",
       {"dialog: Quillpost error: the add-in has fired an exception.\r\nbad thing"}},
      {"empty add-in name",
       false,
       false,
       "",
       {"dialog:  error: the add-in has fired an exception.\r\nbad thing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three records outlive a single case. Without this reset, a case would also see the
    // dialogs and traces of the cases before it.
    Sequence().clear();
    Traces().clear();
    winsim::control::ClearMessageBoxes();
    Module module = NewModule();
    module->SetAddinName(c.addinName);
    // Tells ModuleError whether to mark the exception as handled, which is what suppresses the
    // dialog.
    module->handleErrors = c.handles;
    if (c.assignOnError) module->SetOnError(zeb::TzebOEError(module.get(), &TRecordingModule::ModuleError));
    module->DoError(vcl::Exception("bad thing"));
    EXPECT_EQ(Sequence(), c.expected);
    // The trace pair is the same in every case, so DoError also logs its exit when OnError has
    // handled the exception.
    EXPECT_EQ(Traces(),
              (std::vector<std::string>{"+ TzebOECOMAddInModule.DoError", "- TzebOECOMAddInModule.DoError"}));
    // In the handled case there is no box and the loop does nothing. That no dialog appeared is
    // already proven by the Sequence comparison.
    for (const auto& box : winsim::control::MessageBoxes()) {
      EXPECT_EQ(box.caption, "Error");
      // The low four bits of a message box type select the buttons and the next four the icon.
      // Masking them lets the test ignore any further flags.
      EXPECT_EQ(box.type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
      EXPECT_EQ(box.type & 0x0Fu, static_cast<UINT>(MB_OK));
    }
  }
}

TEST_F(RuntimeModuleTest, WhatOnErrorRaisesPassesOn) {
  Module module = NewModule();
  module->SetOnError(zeb::TzebOEError(module.get(), &TRecordingModule::ModuleError));
  module->raiseInOnError = Raise::Exception;
  // OnError runs before the dialog and outside the guard, so its exception leaves DoError at once
  // and no box is shown.
  EXPECT_THROW(module->DoError(vcl::Exception("bad thing")), vcl::Exception);
  EXPECT_TRUE(winsim::control::MessageBoxes().empty());
}

TEST_F(RuntimeModuleTest, ShutdownWithoutApplicationOnlyTraces) {
  Module module = NewModule();
  // The handler is assigned so that a wrongly fired event would show up in Sequence. With no
  // application object, the shutdown must leave that log empty.
  module->SetOnAddinBeginShutdown(vcl::TNotifyEvent(module.get(), &TRecordingModule::Lifecycle));
  module->DoShutdownOEAPI();
  EXPECT_TRUE(Sequence().empty());
  EXPECT_EQ(Traces(), (std::vector<std::string>{"+ TzebOECOMAddInModule.DoShutdownOEAPI",
                                                "- TzebOECOMAddInModule.DoShutdownOEAPI"}));
}

}  // namespace
}  // namespace runtime_test
