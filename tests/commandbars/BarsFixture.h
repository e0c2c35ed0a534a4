// Shared by the command-bar tests: a module class with click handlers that record their sender, a fresh
// emulation and simulated host per test, and loading a module's stored form from text.
#pragma once

#include <winapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qp/com/strings.h"
#include "sim/Simulator.h"
#include "vcl/DataModule.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"

namespace bars_test {

class TBarsModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TBarsModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TBarsModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

  static void DescribeClass(vcl::TClassBuilder<TBarsModule>& c) {
    c.Method("ItemClick", &TBarsModule::ItemClick);
    c.Method("ModuleError", &TBarsModule::ModuleError);
  }

  // Records the sender's caption; raises or clicks the sender again when asked.
  void ItemClick(vcl::TObject* sender) {
    auto* control = dynamic_cast<zeb::TzebOECustomControl*>(sender);
    log.push_back("click " + (control ? qp::com::WideToAnsi(control->Caption()) : std::string("?")));
    if (clickAgain && control) control->DoClick(control);
    if (raise) throw vcl::Exception("click failed");
  }
  void ModuleError(const vcl::Exception& e, bool& handled) {
    log.push_back("error " + e.Message());
    handled = true;
  }

  std::vector<std::string> log;
  bool raise = false;
  bool clickAgain = false;
};

class BarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    CoInitialize(nullptr);
    simulator = std::make_unique<sim::Simulator>();
    simulator->RegisterClassObjects();
    module = vcl::CreateNew<TBarsModule>(nullptr);
  }
  void TearDown() override {
    module.reset();
    simulator.reset();
    CoUninitialize();
    EXPECT_EQ(winsim::control::LiveBitmapCount(), 0u);
    winsim::control::Reset();
  }

  // A fresh host and module (for a table of cases in one test).
  void Restart() {
    TearDown();
    SetUp();
  }
  // Reads the components of a stored form (the lines between the module's object line and its end).
  void Load(const std::string& components) {
    vcl::ReadComponentText("object BarsModule: TBarsModule\n" + components + "end\n", *module);
  }
  // OEAPI is initialised: the application object builds the module's bars; the journal starts afterwards.
  void Start() {
    simulator->GetJournal().Clear();
    module->DoInitOEAPI();
  }
  std::vector<std::string> Calls(const std::string& part = "") const {
    std::vector<std::string> out;
    for (const std::string& line : simulator->GetJournal().Calls())
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }
  template <class T>
  T* Find(const std::string& name) const {
    return dynamic_cast<T*>(module->FindComponent(name));
  }

  std::unique_ptr<sim::Simulator> simulator;
  vcl::TOwned<TBarsModule> module;
};

}  // namespace bars_test
