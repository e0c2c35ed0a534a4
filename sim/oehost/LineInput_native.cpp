// The native host's line editor: libedit, with history and the host's completion bound to Tab.
#include <histedit.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "LineInput.h"

namespace oehost {
namespace {

// Runs one libedit editor and its history behind the LineInput interface. The constructor sets the
// character locale, loads the history and creates the editor on the standard streams, then hands
// it this object as client data, through which the static callbacks find their way back. Read
// stores the prompt and leaves the editing to el_gets; during that call Tab reaches Complete,
// which asks the completer and changes the line in place. Lines that are not blank go into the
// history, and into its file if there is one.
std::size_t Characters(std::string_view utf8) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped: "é" is the two bytes C3 A9 and
  // counts as 1.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class LineEditor : public LineInput {
 public:
  LineEditor(Completer completer, std::string historyFile)
      : completer_(std::move(completer)), historyFile_(std::move(historyFile)) {
    // Folder names and subjects are UTF-8: the editor must read and show them as such.
    const char* locale = std::setlocale(LC_CTYPE, "");
    // Null means that the environment names an unknown locale; C and POSIX do not promise UTF-8
    // either.
    if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    history_ = history_init();
    HistEvent event;
    history(history_, &event, H_SETSIZE, 1000);
    history(history_, &event, H_SETUNIQUE, 1);
    if (!historyFile_.empty()) history(history_, &event, H_LOAD, historyFile_.c_str());
    editor_ = el_init("oehost", stdin, stdout, stderr);
    el_set(editor_, EL_CLIENTDATA, this);
    el_set(editor_, EL_EDITOR, "emacs");
    el_set(editor_, EL_SIGNAL, 1);
    el_set(editor_, EL_PROMPT, &LineEditor::PromptOf);
    el_set(editor_, EL_HIST, history, history_);
    // The wide form keeps these static names as they are; the narrow one copies them and never frees them.
    el_wset(editor_, EL_ADDFN, L"oehost-complete", L"Complete a command word, folder or subject",
            &LineEditor::CompleteIn);
    el_set(editor_, EL_BIND, "^I", "oehost-complete", nullptr);
  }
  ~LineEditor() override {
    // The editor was given the history to use, so it ends first.
    el_end(editor_);
    history_end(history_);
  }
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  std::optional<std::string> Read(const std::string& prompt) override {
    // PromptOf gives libedit a pointer into this member, so the text has to stay in place while
    // el_gets runs.
    prompt_ = prompt;
    std::fflush(stdout);
    int count = 0;
    const char* text = el_gets(editor_, &count);
    if (!text || count <= 0) {
      std::fputs("\n", stdout);
      std::fflush(stdout);
      return std::nullopt;
    }
    std::string line(text, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) {
      HistEvent event;
      history(history_, &event, H_ENTER, line.c_str());
      if (!historyFile_.empty()) history(history_, &event, H_SAVE, historyFile_.c_str());
    }
    return line;
  }

 private:
  static LineEditor& Of(EditLine* editor) {
    void* self = nullptr;
    el_get(editor, EL_CLIENTDATA, &self);
    return *static_cast<LineEditor*>(self);
  }
  static char* PromptOf(EditLine* editor) { return Of(editor).prompt_.data(); }
  static unsigned char CompleteIn(EditLine* editor, int) { return Of(editor).Complete(); }

  unsigned char Complete() {
    const LineInfo* info = el_line(editor_);
    // The buffer has no terminator at the cursor, so the length comes from the two pointers.
    const std::string_view before(info->buffer, static_cast<std::size_t>(info->cursor - info->buffer));
    const sim::interactive::Completion completion = completer_(before);
    if (completion.candidates.empty()) return CC_REFRESH_BEEP;
    const std::string_view typed = before.substr(completion.start);
    // A single candidate is final and gets a space for the next word; several give only what they
    // have in common.
    const std::string insert = completion.candidates.size() == 1
                                   ? completion.candidates.front() + " "
                                   : sim::interactive::CommonPrefix(completion.candidates);
    if (insert.size() > typed.size()) {
      // The editor counts characters, not bytes. With "sel" typed and "select " to insert, three
      // characters go and seven come in.
      el_deletestr(editor_, static_cast<int>(Characters(typed)));
      el_insertstr(editor_, insert.c_str());
      return CC_REFRESH;
    }
    // Nothing more to add: the choices go below the line, and the line comes again.
    std::fputs("\r\n", stdout);
    for (const std::string& c : completion.candidates) std::printf("%s  ", c.c_str());
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
  }

  Completer completer_;
  std::string historyFile_;
  std::string prompt_;
  History* history_ = nullptr;
  EditLine* editor_ = nullptr;
};

}  // namespace

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

std::unique_ptr<LineInput> OpenLineEditor(Completer completer, const std::string& historyFile) {
  return std::make_unique<LineEditor>(std::move(completer), historyFile);
}

}  // namespace oehost
