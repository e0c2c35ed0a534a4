// Writes a random user session as an oehost script, keeping a rough model of the store so most steps are
// possible; steps the host refuses ("cannot") are part of the game.
#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string_view>

#include "session.h"

namespace scenarios {
namespace {

// Turns what was seen of a store into the text of a random session. The Generator's constructor
// copies folders and messages into a Model; Run then writes a listing, the random steps and a
// second listing, parted by the marks the checker looks for. A step draws a weighted kind, writes
// its command and updates the Model as if the host had obeyed, so that later steps name things
// likely to exist. Meanwhile the Session collects the messages the script may have removed, rather
// too many than too few, since the checker reports the loss of others.
constexpr int kTop = -1;

// Folders are referred to by their index in Model::folders. A deleted one stays there with alive
// false, so the indices held elsewhere remain valid.
struct FolderNode {
  std::string name;
  int parent = kTop;
  bool alive = true;
  std::set<int> everParents;  // every parent it was given, also by moves the host may have refused
  std::vector<int> messages;  // the user's messages that were here at the start
};

// Knows the messages of the HostView alone: those received during the session get ids from the
// host that the script cannot foresee.
struct Model {
  std::vector<FolderNode> folders;
  std::map<int, std::string> messageText;  // the user's messages that still exist
  std::map<int, int> messageFolder;
  // Index of the selected folder, or -1 when none is known, as at the start; CurrentMessages is
  // then empty.
  int current = -1;
  std::vector<int> selection;
  struct Window {
    int number;
    // True for a window taken to hold a message being written, which sending closes.
    bool compose;
  };
  std::vector<Window> windows;
  // The number expected for the next window; it is not lowered when a window closes.
  int nextWindow = 1;
  bool focusList = false;
  // Names are added and never taken out, so a renamed folder has both its names here and a deleted
  // one keeps its own.
  std::vector<std::string> namesUsed;

  std::vector<int> Alive() const {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(folders.size()); ++i)
      if (folders[i].alive) out.push_back(i);
    return out;
  }
  // Finds deleted folders too, so the caller has to look at alive; -1 when no folder has the name
  // now.
  int Find(const std::string& name) const {
    for (int i = 0; i < static_cast<int>(folders.size()); ++i)
      if (folders[i].name == name) return i;
    return -1;
  }
  // A folder counts as under itself. The walk ends because MoveFolder never sets a parent that
  // would close a circle.
  bool IsUnder(int folder, int ancestor) const {
    for (int f = folder; f != kTop; f = folders[f].parent)
      if (f == ancestor) return true;
    return false;
  }
  // The folder, and every folder that was ever put below it.
  std::set<int> EverBelow(int folder) const {
    std::set<int> out{folder};
    // One pass is not enough when a parent has the higher index. With folder 0 once put into 2,
    // and 2 into 1, EverBelow(1) finds 2 in the first pass, 0 in the second and nothing in the
    // third, which ends it. Circles among everParents do no harm, as the set can only grow.
    for (bool grew = true; grew;) {
      grew = false;
      for (int i = 0; i < static_cast<int>(folders.size()); ++i)
        if (!out.count(i))
          for (int p : folders[i].everParents)
            if (out.count(p)) {
              out.insert(i);
              grew = true;
              break;
            }
    }
    return out;
  }
};

// A quoted text of the script language: \" \\ \n \t \r inside.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The position found here also picks the letter from the second string, so both must keep the
    // same order: a newline is at 2 and becomes a backslash and n. Other bytes pass unchanged,
    // which keeps UTF-8 whole.
    const size_t special = std::string_view("\"\\\n\t\r").find(c);
    if (special == std::string_view::npos)
      out += c;
    else
      (out += '\\') += "\"\\ntr"[special];
  }
  return out + "\"";
}

// Good for one Run: script_, session_ and model_ are not reset afterwards.
class Generator {
 public:
  Generator(const HostView& view, uint64_t seed) : rng_(seed) {
    std::vector<int> parents;
    for (const auto& entry : view.folders) {
      // parents holds the path to the current entry, parents[0] being the folder at depth 1. For
      // depths 1, 2, 1 the third entry cuts the path to nothing and becomes a top folder; an entry
      // of depth 2 keeps one element, its parent. This relies on the entries being in tree order.
      parents.resize(static_cast<size_t>(std::max(0, entry.depth - 1)));
      FolderNode node;
      node.name = entry.name;
      node.parent = entry.depth > 1 ? parents[entry.depth - 2] : kTop;
      node.everParents.insert(node.parent);
      if (auto it = view.messages.find(entry.name); it != view.messages.end())
        for (const ListedMessage& m : it->second) {
          node.messages.push_back(m.id);
          model_.messageText[m.id] = m.text;
          // The index this folder is about to get from the push_back below.
          model_.messageFolder[m.id] = static_cast<int>(model_.folders.size());
        }
      parents.push_back(static_cast<int>(model_.folders.size()));
      model_.folders.push_back(node);
      model_.namesUsed.push_back(entry.name);
    }
    // Only the address is kept, so the view must outlive Run.
    view_ = &view;
  }

  Session Run(int steps) {
    script_ << "# a random session; replay it with oehost --script\nstart\nwait 400\necho "
            << Quote(kBeforeMark) << "\n";
    // No folder has been created yet, so this lists the store's own; the checker takes it as what
    // must survive.
    for (const std::string& name : model_.namesUsed)
      script_ << "select folder " << Quote(name) << "\nshow messages\n";
    script_ << "echo " << Quote(kSessionMark) << "\n";
    for (int i = 0; i < steps; ++i) Step();
    script_ << "echo " << Quote(kAfterMark) << "\n";
    // By now the list also has the created folders and both names of renamed ones, so a message is
    // found whether or not the host carried out the rename.
    for (const std::string& name : model_.namesUsed)
      script_ << "select folder " << Quote(name) << "\nshow messages\n";
    // The folder tree must come after the last mark, where the checker reads its counts and the
    // present name of Deleted Items; shutdown must come last, as nothing can be listed after it.
    script_ << "show folders\nshutdown\n";
    session_.script = script_.str();
    return session_;
  }

 private:
  // Gives 0 to n - 1, and 0 without a draw when n is not positive.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    // The list must not be empty: Below would give 0, which is already past its end.
    return items[Below(static_cast<int>(items.size()))];
  }

  std::string Text() {
    static const std::vector<std::string> pieces = {"Hello",
                                                    "Re: Quarterly report",
                                                    "Fwd:",
                                                    "ärger",
                                                    "ΣΟΦΊΑ",
                                                    "日本語",
                                                    "with \"quotes\"",
                                                    "back\\slash",
                                                    "tab\there",
                                                    "two\nlines",
                                                    "",
                                                    "%s%n%x",
                                                    "&File",
                                                    "  blanks  ",
                                                    "bob@example.com",
                                                    "<a@b>, c@d"};
    std::string text = Pick(pieces);
    if (Chance(30)) text += " " + Pick(pieces);
    // About 3 texts in 100 grow by 500 to 4499 characters.
    if (Chance(3)) text += std::string(static_cast<size_t>(500 + Below(4000)), 'x');
    return text;
  }
  std::string NewFolderName() {
    static const std::vector<std::string> stems = {"Work", "ärger", "ΣΟΦΊΑ", "a b", "Lists", "日本"};
    // The rising number keeps generated names distinct from one another, so a command naming one
    // cannot mean another.
    std::string name = Pick(stems) + " " + std::to_string(++nameCounter_);
    model_.namesUsed.push_back(name);
    return name;
  }
  // Returns -1 once all folders are deleted; callers check for it before they index.
  int AnyFolder() {
    std::vector<int> alive = model_.Alive();
    return alive.empty() ? -1 : Pick(alive);
  }
  std::string WindowTarget() {
    if (!model_.windows.empty() && Chance(85)) return "window " + std::to_string(Pick(model_.windows).number);
    // Deliberately may miss: with nextWindow at 3 this names window 1 to 4, which may be closed or
    // not yet open.
    return "window " + std::to_string(1 + Below(model_.nextWindow + 1));
  }
  std::string InWindow() {
    return model_.windows.empty() ? std::string()
                                  : " in window " + std::to_string(Pick(model_.windows).number);
  }
  void Opened(bool compose) { model_.windows.push_back({model_.nextWindow++, compose}); }
  void NoteDraftOpened(int id) {
    // A draft is told by "state 8" in its listed text. It is noted on opening, but the checker
    // excuses its absence only if the script also has a send step.
    if (model_.messageText[id].find("state 8") != std::string::npos) session_.sentIfDraft.insert(id);
  }
  void ForgetWindow(const std::string& target) {
    // Skips the 7 characters of "window ", so "window 12" gives 12.
    const int number = std::atoi(target.c_str() + 7);
    std::erase_if(model_.windows, [&](const Model::Window& w) { return w.number == number; });
  }
  std::vector<int> CurrentMessages() const {
    std::vector<int> out;
    for (const auto& [id, folder] : model_.messageFolder)
      if (folder == model_.current) out.push_back(id);
    return out;
  }
  void DeleteMessage(int id) {
    session_.deletedByScript.insert(id);
    const int deleted = model_.Find("Deleted Items");
    // The first delete moves a message to Deleted Items, a second one there removes it. It is also
    // dropped at once when that folder was deleted or renamed, as Find then no longer yields a
    // live folder.
    if (deleted >= 0 && model_.folders[deleted].alive && model_.messageFolder[id] != deleted) {
      model_.messageFolder[id] = deleted;
    } else {
      model_.messageFolder.erase(id);
      model_.messageText.erase(id);
    }
    std::erase(model_.selection, id);
  }

  // A Delete button, menu item or key is the user's own delete, should the host or a plug-in give it one.
  void UserMayDeleteSelection() {
    // Takes the whole folder and not model_.selection, because keys such as Ctrl+A or Up may have
    // changed the selection without the model following.
    for (int id : CurrentMessages()) session_.deletedByScript.insert(id);
  }

  void Step() {
    struct Kind {
      int weight;
      std::function<void()> write;
    };
    // Order and weights are part of what a seed means: a new row or another weight changes the
    // sessions of existing seeds.
    const std::vector<Kind> kinds = {
        {10, [&] { SelectFolder(); }},
        {12, [&] { SelectMessages(); }},
        {2, [&] { script_ << "select none\n", model_.selection.clear(); }},
        {6, [&] { Open(); }},
        {4, [&] { OpenById(); }},
        {3, [&] { script_ << "compose\n", Opened(true); }},
        {8,
         [&] {
           static const std::vector<std::string> fields = {"subject", "body", "to", "cc"};
           // C++17 evaluates the operands of << from left to right, so these draws come in a fixed
           // order.
           script_ << "edit " << WindowTarget() << " " << Pick(fields) << " " << Quote(Text()) << "\n";
         }},
        {4, [&] { Send(); }},
        {5,
         [&] {
           // Drawn once and kept, so that the window closed is also the one forgotten.
           const std::string target = WindowTarget();
           script_ << "close " << target << "\n";
           ForgetWindow(target);
         }},
        {5, [&] { Receive(); }},
        {3, [&] { DeleteMessageStep(); }},
        {4, [&] { CreateFolder(); }},
        {3, [&] { RenameFolder(); }},
        {3, [&] { MoveFolder(); }},
        {1, [&] { DeleteFolder(); }},
        {5, [&] { Focus(); }},
        {3,
         [&] {
           script_ << "activate "
                   << (model_.windows.empty() || Chance(40) ? std::string("main") : WindowTarget()) << "\n";
         }},
        {8, [&] { Key(); }},
        {6, [&] { Click(view_->mainMenus, view_->windowMenus, "menu"); }},
        {5, [&] { Click(view_->mainButtons, view_->windowButtons, "button"); }},
        {4, [&] { script_ << "wait " << (Chance(50) ? 1 + Below(100) : 100 + Below(2000)) << "\n"; }},
        {1,
         [&] {
           static const std::vector<std::string> answers = {"OK", "Cancel", "Yes", "No"};
           script_ << "answer dialog " << Pick(answers) << "\n";
         }},
        {1,
         [&] {
           static const std::vector<std::string> parts = {"", " folders", " messages", " windows", " menus"};
           script_ << "show" << Pick(parts) << "\n";
         }},
    };
    int total = 0;
    for (const Kind& k : kinds) total += k.weight;
    // With a roll of 23, SelectFolder's 10 leaves 13, SelectMessages' 12 leaves 1, and 1 is below
    // the 2 of "select none", which is written.
    int roll = Below(total);
    for (const Kind& k : kinds) {
      if (roll < k.weight) return k.write();
      roll -= k.weight;
    }
  }

  void SelectFolder() {
    const int f = AnyFolder();
    if (f < 0) return;
    script_ << "select folder " << Quote(model_.folders[f].name) << "\n";
    model_.current = f;
    model_.selection.clear();
  }
  void SelectMessages() {
    std::vector<int> here = CurrentMessages();
    // With no folder selected or an empty one, the step selects a folder instead, which gives
    // later steps a chance.
    if (here.empty()) return SelectFolder();
    std::shuffle(here.begin(), here.end(), rng_);
    // Cutting the shuffled list leaves a random choice of at least one message; of 5 it keeps 1 to
    // 5.
    here.resize(static_cast<size_t>(1 + Below(static_cast<int>(here.size()))));
    script_ << (here.size() == 1 ? "select message" : "select messages");
    for (int id : here) script_ << " #" << id;
    script_ << "\n";
    model_.selection = here;
  }
  void Open() {
    // Now and then with nothing selected, which the host refuses.
    if (model_.selection.empty() && Chance(80)) SelectMessages();
    script_ << "open\n";
    // Counting a window for a refused open would put all later window numbers off by one.
    if (model_.selection.empty()) return;
    for (int id : model_.selection) NoteDraftOpened(id);
    // One window is assumed even for several messages, and the first decides whether it is a
    // draft's.
    Opened(model_.messageText[model_.selection.front()].find("state 8") != std::string::npos);
  }
  void OpenById() {
    if (model_.messageText.empty()) return;
    std::vector<int> ids;
    for (const auto& [id, text] : model_.messageText) ids.push_back(id);
    const int id = Pick(ids);
    script_ << "open message #" << id << "\n";
    NoteDraftOpened(id);
    Opened(model_.messageText[id].find("state 8") != std::string::npos);
  }
  void Send() {
    const std::string target = WindowTarget();
    script_ << "send " << target << "\n";
    session_.sends = true;
    const int number = std::atoi(target.c_str() + 7);
    // Other windows stay in the model, as a send is not expected to close them. The return
    // matters: ForgetWindow erases from the vector this loop walks.
    for (const Model::Window& w : model_.windows)
      if (w.number == number && w.compose) return ForgetWindow(target);
  }
  void Receive() {
    script_ << "receive " << Quote(Text());
    if (Chance(50)) script_ << " from " << Quote(Text());
    if (Chance(40)) script_ << " to " << Quote(Text());
    if (Chance(40)) script_ << " body " << Quote(Text());
    if (const int f = AnyFolder(); f >= 0 && Chance(30)) script_ << " in " << Quote(model_.folders[f].name);
    script_ << "\n";
  }
  void DeleteMessageStep() {
    std::vector<int> ids = Chance(70) ? CurrentMessages() : std::vector<int>{};
    // Falls back to the whole store, both for the 30 in 100 that skip the current folder and when
    // that folder is empty.
    if (ids.empty())
      for (const auto& [id, text] : model_.messageText) ids.push_back(id);
    if (ids.empty()) return;
    const int id = Pick(ids);
    script_ << "delete message #" << id << "\n";
    DeleteMessage(id);
  }
  void CreateFolder() {
    FolderNode node;
    node.name = NewFolderName();
    script_ << "create folder " << Quote(node.name);
    // The new folder is not in the model yet, so it cannot be drawn as its own parent.
    if (const int f = AnyFolder(); f >= 0 && Chance(50)) {
      script_ << " in " << Quote(model_.folders[f].name);
      node.parent = f;
    }
    script_ << "\n";
    node.everParents.insert(node.parent);
    model_.folders.push_back(node);
  }
  void RenameFolder() {
    const int f = AnyFolder();
    if (f < 0) return;
    const std::string name = NewFolderName();
    script_ << "rename folder " << Quote(model_.folders[f].name) << " to " << Quote(name) << "\n";
    // Parents and messages refer to the index, so nothing else needs to change.
    model_.folders[f].name = name;
  }
  void MoveFolder() {
    const int f = AnyFolder();
    if (f < 0) return;
    // AnyFolder cannot return -1 here, which would read as kTop, because f itself is alive.
    const int to = Chance(25) ? kTop : AnyFolder();
    script_ << "move folder " << Quote(model_.folders[f].name) << " to "
            << (to == kTop ? std::string("root") : Quote(model_.folders[to].name)) << "\n";
    // A folder cannot go below itself: the host refuses, the model stays.
    model_.folders[f].everParents.insert(to);
    // The target may be f itself; IsUnder is then true and the parent stays.
    if (to == kTop || !model_.IsUnder(to, f)) model_.folders[f].parent = to;
  }
  void DeleteFolder() {
    const int f = AnyFolder();
    if (f < 0) return;
    script_ << "delete folder " << Quote(model_.folders[f].name) << "\n";
    // The host may have refused a move that the model carried out, so the starting messages of
    // each folder that was ever below count as deleted too.
    for (int gone : model_.EverBelow(f))
      for (int id : model_.folders[gone].messages) session_.deletedByScript.insert(id);
    // Marking f dead does not disturb the search for its subfolders, since IsUnder follows parents
    // without looking at alive. This pass adds the messages that the model has since moved here,
    // such as those in Deleted Items.
    for (int i = 0; i < static_cast<int>(model_.folders.size()); ++i)
      if (model_.folders[i].alive && model_.IsUnder(i, f)) {
        model_.folders[i].alive = false;
        for (auto it = model_.messageFolder.begin(); it != model_.messageFolder.end();)
          if (it->second == i) {
            session_.deletedByScript.insert(it->first);
            model_.messageText.erase(it->first);
            it = model_.messageFolder.erase(it);
          } else {
            ++it;
          }
      }
    if (model_.current >= 0 && !model_.folders[model_.current].alive) model_.current = -1;
  }
  void Focus() {
    static const std::vector<std::string> places = {"main", "list", "tree"};
    std::string place = model_.windows.empty() || Chance(60) ? Pick(places) : WindowTarget();
    script_ << "focus " << place << "\n";
    // Focusing anything but the list clears this, so a later Enter is not taken to open the
    // selection.
    model_.focusList = place == "list";
  }
  void Key() {
    static const std::vector<std::string> chords = {"Up",  "Down",     "Enter",  "Ctrl+S", "Ctrl+Shift+S",
                                                    "Tab", "Delete",   "Escape", "S",      "Alt+F4",
                                                    "F5",  "Shift+Up", "Ctrl+N", "Ctrl+A"};
    const std::string chord = Pick(chords);
    script_ << "key " << chord;
    if (Chance(10)) script_ << " repeat " << 1 + Below(20);
    script_ << "\n";
    // Apart from Delete and Enter the model ignores chords, so one that opens or closes a window
    // leaves it out of step with the host.
    if (chord == "Delete") UserMayDeleteSelection();
    if (chord == "Enter" && model_.focusList && !model_.selection.empty()) {
      for (int id : model_.selection) NoteDraftOpened(id);
      Opened(false);
    }
  }
  void Click(const std::vector<std::string>& main, const std::vector<std::string>& window, const char* what) {
    // The chance is drawn only if there is a window and something to click in it; otherwise the
    // click goes to the main window.
    const bool inWindow = !model_.windows.empty() && !window.empty() && Chance(40);
    const std::vector<std::string>& items = inWindow ? window : main;
    if (items.empty()) return;
    const std::string& item = Pick(items);
    script_ << "click " << what << " " << Quote(item) << (inWindow ? InWindow() : std::string()) << "\n";
    // Matches a button "Delete" as well as a menu path ending in it, but not a caption that goes
    // on after the word.
    if (item.ends_with("Delete")) UserMayDeleteSelection();
  }

  std::mt19937_64 rng_;
  Model model_;
  Session session_;
  std::ostringstream script_;
  const HostView* view_ = nullptr;
  int nameCounter_ = 0;
};

}  // namespace

// A step can find nothing to act on and write no command, so steps is an upper bound on the rolls
// that show; with 0 the script is just the two listings.
Session Generate(const HostView& view, uint64_t seed, int steps) {
  return Generator(view, seed).Run(steps);
}

}  // namespace scenarios
