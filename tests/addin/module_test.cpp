// TAddInModule as the library builds it: its stored form, and the one class factory made at load.
#include <winapi.h>

#include <gtest/gtest.h>

#include "quillpost/QuillpostOE_IMPL.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/uConsts.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"
#include "winsim/control.h"

namespace {

// Checks what a newly created TAddInModule holds before it is connected to a host, and which class
// factory the process has registered. Three tests each build their own module with a null owner
// and read it back through its accessors and component fields. The last builds no module and asks
// the process-wide class manager instead. The fixture resets the simulated Windows before and
// after each test, so tests share no state through it.
class AddinModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { winsim::control::Reset(); }
  void TearDown() override { winsim::control::Reset(); }
};

TEST_F(AddinModuleTest, TheStoredFormNamesTheAddin) {
  auto module = vcl::Create<quillpost::TAddInModule>(nullptr);
  EXPECT_EQ(module->AddinName(), "Quillpost");
  EXPECT_FALSE(module->RegisterForAllUsers());
  EXPECT_FALSE(module->IsWindowsMail());
  // Creation alone connects nothing: the application pointer is still null here, and the re-send
  // tests call DoInitOEAPI as a separate step after creating the module.
  EXPECT_EQ(module->OEApplication(), nullptr);
  // ASSERT ends the test on a wrong count, so the indexed reads below stay in range. They also fix
  // the order: menubar 0, events 1, toolbar 2.
  ASSERT_EQ(module->ComponentCount(), 3);
  EXPECT_EQ(module->Components(0), module->ExplorerMenubar);
  EXPECT_EQ(module->Components(1), module->zebOEEvents);
  EXPECT_EQ(module->Components(2), module->ExplorerToolbar);
}

// The host places the entries by caption and the tags identify them: both must stay as stored.
TEST_F(AddinModuleTest, TheMenubarHoldsSixEntriesAndTheCommandUnderMessage) {
  auto module = vcl::Create<quillpost::TAddInModule>(nullptr);
  const struct {
    const char16_t* caption;
    const char* tag;
  } entries[] = {
      {u"File", "{A2C1837D-20C0-4962-A1E4-4CCF51D1287E}"},
      {u"Edit", "{D678A58B-088B-436B-A0EC-84832FAA885C}"},
      {u"View", "{A082800D-B443-4DC8-A1BC-EE9C16436758}"},
      {u"Tools", "{E85F22AD-FEE6-458F-85A0-018544834EDE}"},
      {u"Message", "{08E9CBF1-17E9-4E56-B6EF-1E3F823075CA}"},
      {u"Help", "{2CD27749-1D35-45B1-8419-EDDCBD0E9C1F}"},
  };
  zeb::TzebOEMenuItemCollection* controls = module->ExplorerMenubar->Controls();
  ASSERT_EQ(controls->Count(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    zeb::TzebOEMenuItem* entry = controls->Items(i);
    EXPECT_EQ(entry->Caption(), entries[i].caption);
    EXPECT_EQ(entry->ControlTag(), entries[i].tag);
    // Only the entry at kMessageMenuPosition has a child. "Message" is at index 4, so i = 4
    // expects 1 and the other five expect 0. Reordering the menu means changing the constant along
    // with this table.
    EXPECT_EQ(entry->Controls()->Count(), i == quillpost::kMessageMenuPosition ? 1 : 0);
  }
  zeb::TzebOEMenuItem* command = module->SendAgainMenuItem;
  // Compares pointers: the module's field must be the very item that hangs in the menu tree, or
  // the checks below would describe some other object.
  ASSERT_EQ(command, controls->Items(4)->Controls()->Items(0));
  // The run of spaces counts. The re-send tests find the command by a path that contains this
  // exact caption.
  EXPECT_EQ(command->Caption(), u"Quillpost...     Ctrl+S");
  EXPECT_EQ(command->ControlTag(), "{FB9BA05C-DD17-4C28-BDFD-B8BAC626A347}");
  EXPECT_TRUE(command->OnClick().Assigned());
}

TEST_F(AddinModuleTest, TheToolbarIsOurOwnWithOneButtonAndTheEventsAreBound) {
  auto module = vcl::Create<quillpost::TAddInModule>(nullptr);
  zeb::TzebOEExplorerToolbar* toolbar = module->ExplorerToolbar;
  EXPECT_FALSE(toolbar->IsStandard());
  EXPECT_FALSE(toolbar->ToolbarName().empty());
  EXPECT_EQ(toolbar->TextPosition(), zeb::tpRight);
  ASSERT_EQ(toolbar->Controls()->Count(), 1);
  zeb::TzebOEToolbarButton* button = module->SendAgainButton;
  ASSERT_EQ(button, toolbar->Controls()->Items(0));
  EXPECT_EQ(button->Caption(), u"Quillpost...");
  EXPECT_EQ(button->ToolTip(), u"Quillpost...  (Ctrl+S)");
  EXPECT_EQ(button->ControlTag(), "{9B84E6D2-0AB3-4A18-AFA3-6A9030880D91}");
  EXPECT_TRUE(button->OnClick().Assigned());
  zeb::TzebOEEvents* events = module->zebOEEvents;
  EXPECT_TRUE(events->OnSelectionChange().Assigned());
  EXPECT_TRUE(events->OnNewInspector().Assigned());
  EXPECT_TRUE(events->OnInspectorClose().Assigned());
  EXPECT_TRUE(events->OnInspectorSend().Assigned());
  // The one event here that must stay unbound; binding a handler to it in the form fails the test.
  EXPECT_FALSE(events->OnExplorerActivate().Assigned());
  EXPECT_TRUE(module->OnKeyDown().Assigned());
  EXPECT_TRUE(module->OnAddinInitialize().Assigned());
  EXPECT_TRUE(module->OnAddinStartupComplete().Assigned());
  EXPECT_TRUE(module->OnAddinFinalize().Assigned());
  EXPECT_TRUE(module->OnError().Assigned());
  EXPECT_EQ(module->PendingProperty, nullptr);
}

TEST_F(AddinModuleTest, TheLibraryHasOneFactoryForItsClass) {
  ASSERT_EQ(vcl::ComClassManager().Factories().size(), 1u);
  // The cast gives null both when no factory has this class id and when the factory is of another
  // type, so the ASSERT below covers both before the pointer is used.
  auto* factory = dynamic_cast<quillpost::TzebOEFactory*>(
      vcl::ComClassManager().GetFactoryFromClassID(quillpost::identity::QuillpostOEClassIdentity::Id));
  ASSERT_NE(factory, nullptr);
  // Compares addresses, so the factory must refer to the one class object of TAddInModule, not to
  // an equal copy.
  EXPECT_EQ(factory->ModuleClass(), &quillpost::TAddInModule::StaticClass());
  EXPECT_TRUE(factory->ShowErrors());
  EXPECT_EQ(&factory->ComServer(), &vcl::ComServer());
}

}  // namespace
