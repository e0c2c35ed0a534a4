// Shared by the runtime tests: a fresh emulation per test, a trace recorder, and a module class whose
// lifecycle handlers write into one sequence together with the dialogs shown.
#pragma once

#include <winapi.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/DataModule.h"
#include "vcl/TypInfo.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Trace.h"

namespace runtime_test {

// What happened, in order: handler calls, "dialog: <text>" for each message box, and trace texts.
inline std::vector<std::string>& Sequence() {
  static std::vector<std::string> sequence;
  return sequence;
}
inline std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}
inline void RecordTrace(std::string_view text) {
  Traces().emplace_back(text);
}

enum class Raise { Nothing, Exception, OtherObject };

inline void RaiseAs(Raise what, const std::string& text) {
  if (what == Raise::Exception) throw vcl::Exception(text);
  if (what == Raise::OtherObject) throw std::runtime_error(text);
}

class TRecordingModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TRecordingModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TRecordingModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

  static void DescribeClass(vcl::TClassBuilder<TRecordingModule>& c) {
    c.Method("Lifecycle", &TRecordingModule::Lifecycle);
    c.Method("ModuleError", &TRecordingModule::ModuleError);
  }

  // Bound to every lifecycle event: records which one (the caller says) and raises as asked.
  void Lifecycle(vcl::TObject* sender) {
    Sequence().push_back(std::string("handler") + (sender == this ? "" : " with another sender"));
    RaiseAs(raise, "boom");
  }
  void ModuleError(const vcl::Exception& e, bool& handled) {
    Sequence().push_back("OnError " + e.Message());
    handled = handleErrors;
    RaiseAs(raiseInOnError, "OnError failed");
  }

  Raise raise = Raise::Nothing;
  Raise raiseInOnError = Raise::Nothing;
  bool handleErrors = false;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    Sequence().clear();
    Traces().clear();
    zeb::SetTraceRecorder(&RecordTrace);
    winsim::control::SetMessageBoxResponder([](const winsim::control::MessageBoxRecord& box) {
      Sequence().push_back("dialog: " + box.text);
      return IDOK;
    });
  }
  void TearDown() override {
    zeb::SetTraceRecorder(nullptr);
    winsim::control::Reset();
  }
};

}  // namespace runtime_test
