// TAddInModule as the library builds it: its stored form, and the one class factory made at load.
#include <winapi.h>

#include <gtest/gtest.h>

#include "quillpost/QuillpostOE_IMPL.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"
#include "winsim/control.h"

namespace {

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
  EXPECT_EQ(module->OEApplication(), nullptr);
  EXPECT_EQ(module->ComponentCount(), 0);
}

TEST_F(AddinModuleTest, TheLibraryHasOneFactoryForItsClass) {
  ASSERT_EQ(vcl::ComClassManager().Factories().size(), 1u);
  auto* factory = dynamic_cast<quillpost::TzebOEFactory*>(
      vcl::ComClassManager().GetFactoryFromClassID(quillpost::identity::QuillpostOEClassIdentity::Id));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->ModuleClass(), &quillpost::TAddInModule::StaticClass());
  EXPECT_TRUE(factory->ShowErrors());
  EXPECT_EQ(&factory->ComServer(), &vcl::ComServer());
}

}  // namespace
