// Data modules built from their embedded forms, the Application object and MessageDlg.
#include <gtest/gtest.h>

#include <stdexcept>

#include <vcl/Dialogs.h>
#include <vcl/FormResources.h>
#include <vcl/Forms.h>
#include <winsim/control.h>

#include "test_classes.h"

namespace {

// Checks that constructing a data module reads the form stored for its class, binds its events and
// then fires OnCreate, and that failures on the way surface as the right exception or message box.
// The module classes differ in what their form offers: a good one, an inherited one, none, a
// faulty one, and one whose OnCreate throws. The fixture resets the emulated controls and
// registers the test classes before a form is read. Message boxes are not shown but recorded, and
// the tests read them back.
std::vector<std::string>* gEvents = nullptr;

class TFormModule : public vcltest::TTestModule {
  VCL_CLASS(TFormModule, vcltest::TTestModule)
 public:
  explicit TFormModule(vcl::TComponent* owner) : TTestModule(owner) {}
  ~TFormModule() override {
    if (gEvents) gEvents->push_back("destructor");
  }
  // Reads addinName on purpose: the text comes out right only while the module's members still
  // exist.
  void ModuleDestroy(vcl::TObject*) {
    if (gEvents) gEvents->push_back("OnDestroy " + addinName);
  }
};

// No form of its own: its ancestor's form is read.
class TDerivedModule : public TFormModule {
  VCL_CLASS(TDerivedModule, TFormModule)
 public:
  explicit TDerivedModule(vcl::TComponent* owner) : TFormModule(owner) {}
};

class TNoFormModule : public vcl::TDataModule {
  VCL_CLASS(TNoFormModule, vcl::TDataModule)
 public:
  explicit TNoFormModule(vcl::TComponent* owner) : TDataModule(owner) {}
};

// Its form names a property that TTestBar does not have, so reading stops after a component was
// already created.
class TBadModule : public vcltest::TTestModule {
  VCL_CLASS(TBadModule, vcltest::TTestModule)
 public:
  explicit TBadModule(vcl::TComponent* owner) : TTestModule(owner) {}
};

class TThrowingModule : public vcl::TDataModule {
  VCL_CLASS(TThrowingModule, vcl::TDataModule)
 public:
  explicit TThrowingModule(vcl::TComponent* owner) : TDataModule(owner) {}
  // Publishes the method under a name, so that the form's text can bind an event to it.
  static void DescribeClass(vcl::TClassBuilder<TThrowingModule>& c) {
    c.Method("Explode", &TThrowingModule::Explode);
  }
  void Explode(vcl::TObject*) {
    if (foreign) throw std::runtime_error("not ours");
    throw vcl::Exception("Creation failed");
  }
  // Static because OnCreate fires during construction, before a test could set a member of the new
  // module. A test that sets it must set it back.
  static inline bool foreign = false;
};

class DataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    vcltest::RegisterTestClasses();
    gEvents = &events_;
    // The value is a marker and not a real window. The tests look for it as the owner of each
    // recorded message box.
    vcl::Application().SetHandle(reinterpret_cast<HWND>(0x1234));
    vcl::Application().SetTitle("Quillpost for Outlook Express");
  }
  void TearDown() override {
    gEvents = nullptr;
    vcl::Application().SetHandle(nullptr);
  }
  std::vector<std::string> events_;
};

TEST_F(DataModuleTest, BuiltFromItsFormThenOnCreate) {
  ASSERT_TRUE(vcl::FindFormResource("TFormModule").has_value());
  auto module = vcl::Create<TFormModule>(nullptr);
  EXPECT_EQ(module->Name(), "FormModule");
  EXPECT_EQ(module->addinName, "Quillpost");
  ASSERT_NE(module->Bar1, nullptr);
  EXPECT_EQ(module->Bar1->DesignTop(), 16);
  // OnCreate ran once, after the components and their bindings were in place.
  EXPECT_EQ(module->created, std::vector<vcl::TObject*>{module.get()});
  EXPECT_EQ(module->barAtCreate, module->Bar1);
  EXPECT_FALSE(module->ComponentState().Contains(vcl::csLoading));
  // Calls the handler that the form bound to the item; the click arriving in the module shows that
  // the binding leads to this instance.
  auto* item = static_cast<vcltest::TTestItem*>(module->Bar1->controls->Items(0));
  item->onClick(item);
  EXPECT_EQ(module->clicks.size(), 1u);
}

TEST_F(DataModuleTest, ClassReferenceCreatesTheModuleAndOnDestroyFiresFirst) {
  // The module is created knowing nothing but its class name, so the result comes back as a
  // TComponent and has to be cast.
  vcl::TComponentClass cls = vcl::FindClass("TFormModule");
  ASSERT_NE(cls, nullptr);
  vcl::TOwned<vcl::TComponent> component = cls->Create(nullptr);
  auto* module = dynamic_cast<TFormModule*>(component.get());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->addinName, "Quillpost");
  module->SetOnDestroy(vcl::TNotifyEvent(module, &TFormModule::ModuleDestroy));
  component.reset();
  // OnDestroy sees the whole module, before any destructor ran.
  EXPECT_EQ(events_, (std::vector<std::string>{"OnDestroy Quillpost", "destructor"}));
}

TEST_F(DataModuleTest, AncestorFormServesADerivedClass) {
  // The lookup by name does not climb to the ancestor; that happens while the module is
  // constructed.
  EXPECT_FALSE(vcl::FindFormResource("TDerivedModule").has_value());
  auto module = vcl::Create<TDerivedModule>(nullptr);
  EXPECT_EQ(module->ClassName(), "TDerivedModule");
  EXPECT_EQ(module->addinName, "Quillpost");
  EXPECT_NE(module->Bar1, nullptr);
}

TEST_F(DataModuleTest, MissingOrBadFormFailsTheConstruction) {
  try {
    vcl::Create<TNoFormModule>(nullptr);
    ADD_FAILURE();
  } catch (const vcl::EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource TNOFORMMODULE not found");
  }
  try {
    vcl::Create<TBadModule>(
        nullptr);  // Bar1 was built before line 7 failed; the sanitizer checks it is freed
    ADD_FAILURE();
  } catch (const vcl::EReadError& e) {
    EXPECT_EQ(e.Message(), "Line 7: expected a property of TTestBar but found Colour");
  }
  // CreateNew skips the form, so the class that just failed can be constructed, with no components
  // in it.
  auto blank = vcl::CreateNew<TNoFormModule>(nullptr);  // no form wanted
  EXPECT_EQ(blank->ComponentCount(), 0);
}

TEST_F(DataModuleTest, ExceptionInOnCreateGoesToTheApplication) {
  // The handler's exception does not fail the construction. It ends up in a message box with the
  // application's title and window, and "Creation failed" gains a full stop on the way.
  auto module = vcl::Create<TThrowingModule>(nullptr);
  const auto boxes = winsim::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Creation failed.");
  EXPECT_EQ(boxes[0].caption, "Quillpost for Outlook Express");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(boxes[0].owner, reinterpret_cast<HWND>(0x1234));
  // An exception that is not the library's leaves the constructor instead. EXPECT_THROW catches
  // it, so the line that resets the flag is reached.
  TThrowingModule::foreign = true;
  EXPECT_THROW(vcl::Create<TThrowingModule>(nullptr), std::runtime_error);
  TThrowingModule::foreign = false;
}

TEST_F(DataModuleTest, MessageDlgGoesThroughTheMessageBox) {
  struct Row {
    vcl::TMsgDlgType type;
    vcl::TMsgDlgButtons buttons;
    std::string caption;
    UINT flags;
  };
  // The Help button adds nothing to the flags, so OK with Help gives plain MB_OK. mtCustom has no
  // icon and no caption of its own and takes the application's title.
  const Row rows[] = {
      {vcl::mtError, {vcl::mbOK}, "Error", MB_ICONERROR | MB_OK},
      {vcl::mtWarning, {vcl::mbOK, vcl::mbCancel}, "Warning", MB_ICONWARNING | MB_OKCANCEL},
      {vcl::mtInformation, {vcl::mbOK, vcl::mbHelp}, "Information", MB_ICONINFORMATION | MB_OK},
      {vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo}, "Confirm", MB_ICONQUESTION | MB_YESNO},
      {vcl::mtConfirmation,
       {vcl::mbYes, vcl::mbNo, vcl::mbCancel},
       "Confirm",
       MB_ICONQUESTION | MB_YESNOCANCEL},
      {vcl::mtCustom,
       {vcl::mbAbort, vcl::mbRetry, vcl::mbIgnore},
       "Quillpost for Outlook Express",
       MB_ABORTRETRYIGNORE},
      {vcl::mtError, {vcl::mbRetry, vcl::mbCancel}, "Error", MB_ICONERROR | MB_RETRYCANCEL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caption + " " + std::to_string(row.flags));
    // Emptied for each row, so that exactly one box is expected every time.
    winsim::control::ClearMessageBoxes();
    vcl::MessageDlg("Quillpost error: the add-in has fired an exception.\r\nboom", row.type, row.buttons, 0);
    const auto boxes = winsim::control::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, row.caption);
    EXPECT_EQ(boxes[0].type, row.flags);
    EXPECT_EQ(boxes[0].text, "Quillpost error: the add-in has fired an exception.\r\nboom");
    EXPECT_EQ(boxes[0].owner, reinterpret_cast<HWND>(0x1234));
  }
  winsim::control::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(vcl::MessageDlg("Change it?", vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo}, 0), vcl::mrNo);
}

}  // namespace
