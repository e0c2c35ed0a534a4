// Shared by the object-model tests: a fresh emulation and simulator per test, an application object
// connected to it, the model's explorer and top folder list linked to that application, and store builders.
#pragma once

#include <winapi.h>

#include <gtest/gtest.h>
#include <oeapi/Contract.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Simulator.h"
#include "vcl/DataModule.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/MailItem.h"
#include "zeb/Trace.h"

namespace model_test {

inline std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}
inline void RecordTrace(std::string_view text) {
  Traces().emplace_back(text);
}

// A MIME part for the builders.
inline sim::MimePart Part(std::string type, std::string subtype, std::u16string text = {}) {
  sim::MimePart part;
  part.contentType = std::move(type);
  part.contentSubtype = std::move(subtype);
  part.text = std::move(text);
  return part;
}

inline sim::Message SimpleMessage(std::u16string subject, std::u16string body = u"body") {
  sim::Message m;
  m.headers[sim::header::Subject] = std::move(subject);
  m.AddPart(0, Part("text", "plain", std::move(body)));
  return m;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    winsim::control::SetMessageBoxResponder([this](const winsim::control::MessageBoxRecord& box) {
      dialogs.push_back(box.text);
      return IDOK;
    });
    Traces().clear();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    NewSimulator();
  }
  // A fresh simulator with the store that BuildStore makes (the model is stopped first).
  void NewSimulator() {
    StopModel();
    simulator.reset();
    simulator = std::make_unique<sim::Simulator>(Options());
    simulator->RegisterClassObjects();
    BuildStore();
  }
  virtual void BuildStore() {}
  void TearDown() override {
    StopModel();
    zeb::SetTraceRecorder(nullptr);
    simulator.reset();
    CoUninitialize();
    winsim::control::Reset();
  }

  virtual sim::SimulatorOptions Options() { return {}; }

  // Connects an application object, which builds the explorer and the whole folder tree from OEAPI.
  void StartModel(bool windowsMail = false) {
    module = vcl::CreateNew<zeb::TzebOECOMAddInModule>(nullptr);
    module->SetAddinName("Model test");
    module->SetIsWindowsMail(windowsMail);
    module->DoInitOEAPI();
    app = module->OEApplication();
    ASSERT_NE(app, nullptr);
    explorer = app->Explorer();
    folders = app->Folders();
  }
  void StopModel() {
    folders = nullptr;
    explorer = nullptr;
    if (module) module->DoShutdownOEAPI();
    module.reset();
    app = nullptr;
  }

  zeb::TzebOEFolder* Folder(int id) const { return folders->FindById(id); }
  zeb::TzebOEMailItem* Item(int folderId, int msgId) const {
    zeb::TzebOEFolder* folder = Folder(folderId);
    return folder ? folder->MailItems()->FindByMsgId(msgId) : nullptr;
  }
  sim::Store& Store() { return simulator->GetStore(); }
  void Record() { zeb::SetTraceRecorder(&RecordTrace); }

  std::unique_ptr<sim::Simulator> simulator;
  vcl::TOwned<zeb::TzebOECOMAddInModule> module;
  zeb::TzebOEApplication* app = nullptr;
  zeb::TzebOEExplorer* explorer = nullptr;
  zeb::TzebOEFolders* folders = nullptr;
  std::vector<std::string> dialogs;
};

}  // namespace model_test
