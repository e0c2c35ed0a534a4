// Shared by the tests of the running add-in runtime: the simulated host with its real windows (the main
// window and the message windows of the emulated desktop), a module with two events components whose
// handlers write one log, and helpers to open windows and name them in that log.
#pragma once

#include <winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Simulator.h"
#include "sim/host/HostWindows.h"
#include "vcl/DataModule.h"
#include "vcl/TypInfo.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/EventsComponent.h"
#include "zeb/Explorer.h"
#include "zeb/Inspector.h"
#include "zeb/MailItem.h"
#include "zeb/Trace.h"

namespace runtime_test {

inline std::vector<std::string>& HostTraces() {
  static std::vector<std::string> traces;
  return traces;
}
inline void RecordHostTrace(std::string_view text) {
  HostTraces().emplace_back(text);
}

class HostTest;

// One events component's handlers: each writes "<name>: <event> <window>" into the test's log.
struct Listener : vcl::TObject {
  Listener(HostTest* test, std::string name) : test(test), name(std::move(name)) {}
  void ExplorerActivate(vcl::TObject*) { Log("activate main"); }
  void ExplorerDeactivate(vcl::TObject*) { Log("deactivate main"); }
  void SelectionChange(vcl::TObject*);
  void InspectorActivate(vcl::TObject* sender);
  void InspectorDeactivate(vcl::TObject* sender);
  void InspectorClose(vcl::TObject* sender);
  void InspectorSend(vcl::TObject* sender, bool& cancel);
  void NewInspector(vcl::TObject* sender, zeb::TzebOEInspector* inspector);
  void Log(const std::string& text);

  HostTest* test;
  std::string name;
  int setCancel = -1;  // 0 or 1: what the send handler leaves in Cancel
  bool raiseOnActivate = false;
  bool raiseOther = false;  // raise something that is not an Exception
  std::function<void()> onActivate;
};

class HostTest : public ::testing::Test {
 protected:
  friend struct Listener;
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    winsim::control::SetMessageBoxResponder([this](const winsim::control::MessageBoxRecord& box) {
      log.push_back("dialog: " + box.text.substr(0, box.text.find('\r')));
      return IDOK;
    });
    HostTraces().clear();
    log.clear();
    hostLog.clear();
    opened.clear();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    simulator = std::make_unique<sim::Simulator>();
    simulator->LoadStore(std::string(QP_SIM_SAMPLES) + "/store.json");
    simulator->RegisterClassObjects();
    windows = std::make_unique<sim::HostWindows>(
        *simulator, [this](const std::string& line) { hostLog.push_back(line); });
    windows->Create("Outlook Express");
    simulator->SetMainWindow(windows->MainWindow());
    module = vcl::CreateNew<zeb::TzebOECOMAddInModule>(nullptr);
    module->SetAddinName("Runtime test");
    for (Listener* l : {&first, &second}) Connect(*l);
  }
  void TearDown() override {
    zeb::SetTraceRecorder(nullptr);
    module.reset();
    windows.reset();
    simulator.reset();
    CoUninitialize();
    EXPECT_EQ(winsim::control::HookCount(WH_KEYBOARD), 0u);
    EXPECT_EQ(winsim::control::HookCount(WH_CALLWNDPROCRET), 0u);
    winsim::control::Reset();
  }

  // A fresh host and module, for a table of cases in one test.
  void Restart() {
    TearDown();
    SetUp();
  }
  // An events component of the module bound to the listener's handlers.
  void Connect(Listener& l) {
    auto* events = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
    events->SetOnExplorerActivate(vcl::TNotifyEvent(&l, &Listener::ExplorerActivate));
    events->SetOnExplorerDeactivate(vcl::TNotifyEvent(&l, &Listener::ExplorerDeactivate));
    events->SetOnSelectionChange(vcl::TNotifyEvent(&l, &Listener::SelectionChange));
    events->SetOnInspectorActivate(vcl::TNotifyEvent(&l, &Listener::InspectorActivate));
    events->SetOnInspectorDeactivate(vcl::TNotifyEvent(&l, &Listener::InspectorDeactivate));
    events->SetOnInspectorClose(vcl::TNotifyEvent(&l, &Listener::InspectorClose));
    events->SetOnInspectorSend(zeb::TzebOEInspectorSend(&l, &Listener::InspectorSend));
    events->SetOnNewInspector(zeb::TzebOENewInspector(&l, &Listener::NewInspector));
  }

  // OEAPI starts the add-in; the host then shows its main window (activating it) and its content.
  void Start() {
    module->DoInitOEAPI();
    app = module->OEApplication();
    windows->Show();
    winsim::control::RunFor(sim::HostWindows::kDefaultContentDelay);
    log.clear();
  }
  void Stop() {
    module->DoShutdownOEAPI();
    app = nullptr;
  }

  HWND Main() const { return windows->MainWindow(); }
  // Opens a stored message (or a new compose window for 0) and keeps its id for the log's names.
  LONG Open(int msgId) {
    const LONG id = msgId ? simulator->OpenMessage(msgId) : simulator->ComposeMessage();
    NameOf(id);
    windows->SyncMessageWindows();
    return id;
  }
  static HWND Handle(LONG id) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(id)); }
  // "window N" in the order the windows first appeared (also while their opening is reported).
  std::string NameOf(LONG msgWndId) const {
    auto it = std::find(opened.begin(), opened.end(), msgWndId);
    if (it == opened.end()) {
      if (!simulator->MessageWindow(msgWndId)) return "unknown window";
      opened.push_back(msgWndId);
      it = opened.end() - 1;
    }
    return "window " + std::to_string(it - opened.begin() + 1);
  }
  std::string NameOf(vcl::TObject* inspector) const {
    auto* i = dynamic_cast<zeb::TzebOEInspector*>(inspector);
    return i ? NameOf(i->MsgWndId()) : "not an inspector";
  }
  zeb::TzebOEInspector* InspectorOf(LONG msgWndId) const {
    return app->Inspectors()->FindByMsgWndId(msgWndId);
  }
  // The log lines of one listener (the first by default), without its name.
  std::vector<std::string> Heard(const std::string& who = "first") const {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.rfind(who + ": ", 0) == 0) out.push_back(line.substr(who.size() + 2));
    return out;
  }

  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<sim::HostWindows> windows;
  vcl::TOwned<zeb::TzebOECOMAddInModule> module;
  zeb::TzebOEApplication* app = nullptr;
  Listener first{this, "first"};
  Listener second{this, "second"};
  mutable std::vector<LONG> opened;
  std::vector<std::string> log;
  std::vector<std::string> hostLog;
};

inline void Listener::Log(const std::string& text) {
  test->log.push_back(name + ": " + text);
}
inline void Listener::SelectionChange(vcl::TObject*) {
  Log("selection " + std::to_string(test->app->Explorer()->Selection()->Count()));
}
inline void Listener::InspectorActivate(vcl::TObject* sender) {
  Log("activate " + test->NameOf(sender));
  if (onActivate) onActivate();
  if (raiseOnActivate) throw vcl::Exception("activation failed");
  if (raiseOther) throw std::runtime_error("activation failed badly");
}
inline void Listener::InspectorDeactivate(vcl::TObject* sender) {
  Log("deactivate " + test->NameOf(sender));
}
inline void Listener::InspectorClose(vcl::TObject* sender) {
  auto* inspector = static_cast<zeb::TzebOEInspector*>(sender);
  Log("close " + test->NameOf(sender) + (inspector->Item()->MsgWnd() ? " with its window" : ""));
}
inline void Listener::InspectorSend(vcl::TObject* sender, bool& cancel) {
  Log("send " + test->NameOf(sender) + (cancel ? " (cancelled so far)" : ""));
  if (setCancel >= 0) cancel = setCancel == 1;
}
inline void Listener::NewInspector(vcl::TObject* sender, zeb::TzebOEInspector* inspector) {
  Log(std::string("new ") + test->NameOf(inspector->MsgWndId()) +
      (sender == test->app->Inspectors() ? "" : " from another sender"));
}

}  // namespace runtime_test
