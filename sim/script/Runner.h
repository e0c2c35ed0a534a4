// What a script command runs against: the host, names resolved to its objects, and the run's counts.
#pragma once

#include <winapi.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/host/HostPlatform.h"
#include "sim/host/ScriptRunner.h"

namespace sim::script {

// A step that cannot be done: reported with its line, the run goes on.
struct StepError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::u16string U16(const std::string& utf8);
std::string Q(const std::string& text);
std::string Q(const std::u16string& text);
HWND ToHwnd(long id);
std::vector<std::string> SplitPath(const std::string& path);  // "Message/Quillpost..." -> its steps
std::u16string Normalized(const std::u16string& caption);     // "&File\tCtrl+F" -> "file"
long ToId(HWND window);

class Runner {
 public:
  Runner(Host& host, const Script& script, bool shutdownAtEnd)
      : host_(host), script_(script), shutdownAtEnd_(shutdownAtEnd) {}

  int Run();
  // One command: a step that cannot be done or a failed expectation is reported and counted.
  void Step(const Command& command);
  // No command runs after quit.
  void Quit() { quitting_ = true; }
  bool Quitting() const { return quitting_; }
  // "oehost: NAME: 3 expectations, 0 failures"; 0 when everything held.
  int Finish();

  Host& TheHost() { return host_; }
  Simulator& Sim() { return host_.GetSimulator(); }
  HostWindows& Win() { return host_.Windows(); }
  void RequireRunning();

  // Names to objects; each throws StepError when there is none.
  int Folder(const std::string& name);
  // Subjects are looked up in `folderId` first (when given), then in every folder.
  int MessageId(const MessageRef& ref, int folderId);
  int FindSubject(const std::string& subject, int folderId);  // 0: none
  HWND Window(const ScriptTarget& target);
  long MsgWndId(const ScriptTarget& target);  // 0 for the main window
  // "Message/Quillpost..." -> the captions as they stand; nullopt when some step is missing.
  std::optional<std::vector<const MenuEntryView*>> ResolveMenu(const std::vector<MenuView>& menus,
                                                               const std::string& path, const MenuView** top);
  const ButtonView* FindButton(const std::vector<ToolbarView>& bars, const std::string& caption);

  void Opened(long id);
  void PressKey(const KeyChord& key, int repeats);
  void Print(const std::string& block, bool searchable = true);  // each line as a host line

  // Texts of expectations.
  static std::string Count(long n, const char* one, const char* many);
  static std::string States(bool enabled, bool visible, bool checkable, bool checked);
  static bool ControlState(const std::string& state, bool enabled, bool visible, bool checked);
  std::string SubjectsIn(int folderId);
  std::string MessageList(const std::vector<int>& ids);
  static std::string DialogTexts(const std::vector<hostplatform::DialogRecord>& dialogs);
  std::string LastHostLines();

 private:
  void Execute(const Command& c);
  void Check(const Command& c);
  void Fail(const std::string& text);

  Host& host_;
  const Script& script_;
  bool shutdownAtEnd_;
  int line_ = 0;
  int expectations_ = 0;
  int failures_ = 0;
  bool quitting_ = false;
};

}  // namespace sim::script
