// The emulation, a simulator and an add-in module connected to it, made once per fuzzer process.
#pragma once

#include <winapi.h>

#include <memory>

#include "sim/Simulator.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"

namespace fuzz {

// Builds its pieces in order of need: the registry is reset and COM started before the class
// objects are registered, and the module connects last, once its mail program is chosen. The
// module is declared after the simulator and so is destroyed before it; app is a plain pointer
// obtained from the module.
struct ModelEnv {
  explicit ModelEnv(bool windowsMail) {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    CoInitialize(nullptr);
    simulator = std::make_unique<sim::Simulator>(sim::SimulatorOptions{});
    simulator->RegisterClassObjects();
    inbox = simulator->GetStore().CreateFolder(sim::Store::kRootId, u"Inbox", sim::FolderKind::Inbox);
    module = vcl::CreateNew<zeb::TzebOECOMAddInModule>(nullptr);
    module->SetAddinName("Fuzz");
    module->SetIsWindowsMail(windowsMail);
    module->DoInitOEAPI();
    app = module->OEApplication();
  }

  std::unique_ptr<sim::Simulator> simulator;
  int inbox = 0;
  vcl::TOwned<zeb::TzebOECOMAddInModule> module;
  zeb::TzebOEApplication* app = nullptr;
};

}  // namespace fuzz
