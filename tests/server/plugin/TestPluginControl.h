// What a test sets and reads in the test plug-in library: its module's settings, faults and event log.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillpost::testing {

enum class Raise { Nothing, Exception, OtherObject };

struct TestPluginControl {
  // Applied by the module's OnCreate handler, after its stored form was read.
  std::optional<std::string> addinName;
  bool registerForAllUsers = false;
  Raise raiseInAfterRegister = Raise::Nothing;
  Raise raiseInBeforeUnregister = Raise::Nothing;
  Raise raiseInAddinInitialize = Raise::Nothing;
  bool handleErrors = false;  // the module's OnError sets Handled
  // Called by the module's destructor, after "freed" is logged: a test looks at the host at that moment.
  std::function<void()> onFreed;

  // "OnCreate", "OnAfterAddinRegister", ..., "OnDestroy", "freed"; trace texts start with "trace: ", what the
  // registration handlers find in the registry with "registry: ".
  std::vector<std::string> log;
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const std::string& line : log)
      if (line.rfind("trace: ", 0) != 0 && line.rfind("registry: ", 0) != 0) events.push_back(line);
    return events;
  }
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
};

// The library's control block, exported as QpTestPluginControl.
using TestPluginControlExport = TestPluginControl* (*)();

}  // namespace quillpost::testing
