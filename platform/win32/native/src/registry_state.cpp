// winsim: this process's registry: binding and syncing the file, handles, refusals, and the reset handler.
#include "registry_state.h"

#include <algorithm>
#include <cstdlib>

#include "codepage.h"
#include "winsim/control.h"

namespace winsim::reg {
namespace {

// Keeps this process's view of the registry in step with its backing file and finds the stored key
// behind a handle. A call enters through Read or Change, which take mutex_ and run Sync; Resolve
// then turns the handle into a root, a path and a Place, and functions such as FindValue read the
// resulting Target. Keys below HKEY_LOCAL_MACHINE\Software\Classes live in the kClassesRoot tree,
// so Locate translates paths on the way in and ViewPath on the way out. mutex_ is not recursive,
// so methods that lock it, such as CloseHandle, must not be called from a Read or Change body.
bool SamePath(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return cp::EqualNoCase(x, y);
         });
}

// Where the user's classes live below HKEY_CURRENT_USER, and the machine's below HKEY_LOCAL_MACHINE.
const std::vector<std::u16string> kClassesPath = {u"Software", u"Classes"};

// The names below Software\Classes when `path` starts with them.
std::optional<std::vector<std::u16string>> BelowClasses(const std::vector<std::u16string>& path) {
  // The length is tested first because begin() + 2 would run past the end of a shorter path.
  // {SOFTWARE, classes, .txt} gives {.txt}; {Software, Classes} gives an empty list, which is the
  // classes root itself and not the same answer as nullopt.
  if (path.size() < kClassesPath.size() ||
      !SamePath(kClassesPath, std::vector<std::u16string>(path.begin(), path.begin() + kClassesPath.size())))
    return std::nullopt;
  return std::vector<std::u16string>(path.begin() + kClassesPath.size(), path.end());
}

std::vector<std::u16string> Joined(const std::vector<std::u16string>& head,
                                   const std::vector<std::u16string>& tail) {
  std::vector<std::u16string> path = head;
  path.insert(path.end(), tail.begin(), tail.end());
  return path;
}

// The subkeys of a key over those of its shadow, in one case-insensitive name order, each name once.
std::vector<const Key*> MergedSubkeys(const Key& key, const Key& shadow) {
  const auto& own = key.Subkeys();
  const auto& below = shadow.Subkeys();
  std::vector<const Key*> merged;
  merged.reserve(own.size() + below.size());
  size_t i = 0, j = 0;
  // A merge of two lists that Subkeys() has already sorted by the same comparison. Own {b, d} over
  // shadow {A, B, c} gives A, b, c, d: B is skipped when b is taken.
  while (i < own.size() || j < below.size()) {
    // A list that has run out is not indexed: the order is forced towards the other one.
    int order = i == own.size()     ? 1
                : j == below.size() ? -1
                                    : cp::CompareNoCase(own[i]->Name(), below[j]->Name());
    if (order > 0) {
      merged.push_back(below[j++].get());
      continue;
    }
    merged.push_back(own[i++].get());
    if (order == 0) ++j;  // the user's key of that name stands for both
  }
  return merged;
}

// The values of a key, then those of its shadow whose names it lacks.
std::vector<const Value*> MergedValues(const Key& key, const Key& shadow) {
  std::vector<const Value*> merged;
  for (const Value& v : key.Values()) merged.push_back(&v);
  for (const Value& v : shadow.Values())
    if (!key.FindValue(v.name)) merged.push_back(&v);
  return merged;
}

// The initialiser runs for its side effect, registering the handler during static initialisation.
const bool kResetRegistered = [] {
  control::AddResetHandler([] { Registry::Get().Reset(); });
  return true;
}();

}  // namespace

const Value* FindValue(const Target& t, std::u16string_view name) {
  const Value* v = t.key->FindValue(name);
  return v || !t.place.shadow ? v : t.place.shadow->FindValue(name);
}

std::vector<const Key*> Subkeys(const Target& t) {
  if (t.place.shadow) return MergedSubkeys(*t.key, *t.place.shadow);
  std::vector<const Key*> own;
  for (const auto& sub : t.key->Subkeys()) own.push_back(sub.get());
  return own;
}

// The pointers lead into the keys' own value vectors, so they hold only until the next change to
// either key.
std::vector<const Value*> Values(const Target& t) {
  if (t.place.shadow) return MergedValues(*t.key, *t.place.shadow);
  std::vector<const Value*> own;
  for (const Value& v : t.key->Values()) own.push_back(&v);
  return own;
}

const Key* SubkeyAt(const Target& t, size_t index) {
  if (!t.place.shadow) return index < t.key->Subkeys().size() ? t.key->Subkeys()[index].get() : nullptr;
  // The merge is built anew for each index, so listing a shadowed key entry by entry costs one
  // merge per entry.
  auto merged = MergedSubkeys(*t.key, *t.place.shadow);
  return index < merged.size() ? merged[index] : nullptr;
}

const Value* ValueAt(const Target& t, size_t index) {
  if (!t.place.shadow) return index < t.key->Values().size() ? &t.key->Values()[index] : nullptr;
  auto merged = MergedValues(*t.key, *t.place.shadow);
  return index < merged.size() ? merged[index] : nullptr;
}

Registry& Registry::Get() {
  static Registry* registry = new Registry;
  return *registry;
}

std::string Registry::FileFromEnvironment() {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const char* env = std::getenv("WINSIM_REGISTRY");
  return env ? env : "";
}

// Leaves the tree empty until the next Sync fills it. Open handles survive, because they hold a
// root and a path and no Key pointer that clearing the tree could leave dangling.
void Registry::BindFile(std::string path) {
  file_.Bind(std::move(path));
  fileBound_ = true;
  error_.reset();
  tree_.Clear();
  ++changeCount_;
}

LONG Registry::Sync(const RegistryFile::Lock* lock) {
  if (!fileBound_) BindFile(FileFromEnvironment());
  // Another process may have changed the file.
  if (!file_.Path().empty()) ++changeCount_;
  error_ = file_.Refresh(tree_, lock);
  return error_ ? ERROR_BADDB : ERROR_SUCCESS;
}

std::optional<int> Registry::PredefinedRoot(HKEY h) {
  if (h == HKEY_CLASSES_ROOT) return kClassesRoot;
  if (h == HKEY_CURRENT_USER) return kCurrentUser;
  if (h == HKEY_LOCAL_MACHINE) return kLocalMachine;
  return std::nullopt;
}

LONG Registry::Resolve(HKEY h, Target& t, LONG usersAnswer) {
  // Tested before the lookup, since PredefinedRoot does not know HKEY_USERS and the call would end
  // as ERROR_INVALID_HANDLE.
  if (h == HKEY_USERS) return usersAnswer;
  if (auto root = PredefinedRoot(h)) {
    t.root = *root;
    t.path.clear();
    t.access = KEY_ALL_ACCESS;
  } else {
    auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    t.root = it->second.root;
    t.path = it->second.path;
    t.access = it->second.access;
  }
  // Most handles name a key where it is stored, by its stored names.
  if (t.root != kClassesRoot && !(t.root == kLocalMachine && BelowClasses(t.path))) {
    // The path is walked afresh on each call, so a handle whose key was deleted fails here, and
    // works again once a key of that path is created.
    if (!(t.key = Walk(t.root, t.path))) return ERROR_KEY_DELETED;
    t.place = Place{t.root, t.path, t.key, nullptr};
    return ERROR_SUCCESS;
  }
  auto place = Locate(t.root, t.path);
  if (!place) return ERROR_KEY_DELETED;
  t.place = std::move(*place);
  t.key = t.place.key;
  return ERROR_SUCCESS;
}

// Takes the path literally within one root's tree, with no redirection of the classes; Locate does
// that. An empty path gives the root key.
Key* Registry::Walk(int root, const std::vector<std::u16string>& path) {
  Key* key = &tree_.roots[root];
  for (const auto& name : path)
    if (!(key = key->FindSubkey(name))) return nullptr;
  return key;
}

std::optional<Place> Registry::Locate(int root, const std::vector<std::u16string>& path) {
  // The stored key with its names as stored.
  auto stored = [&](int storeRoot, const std::vector<std::u16string>& storePath) -> std::optional<Place> {
    Place place{storeRoot, {}, &tree_.roots[storeRoot], nullptr};
    place.path.reserve(storePath.size());
    for (const auto& name : storePath) {
      if (!(place.key = place.key->FindSubkey(name))) return std::nullopt;
      place.path.push_back(place.key->Name());
    }
    return place;
  };
  if (root == kClassesRoot) {
    // Both places are looked up because the machine's key is needed even when the user's wins: it
    // becomes the shadow. If just the machine has the key, it is returned with no shadow.
    auto machine = stored(kClassesRoot, path);
    auto user = stored(kCurrentUser, Joined(kClassesPath, path));
    if (!user) return machine;
    user->shadow = machine ? machine->key : nullptr;
    return user;
  }
  if (root == kLocalMachine)
    if (auto classes = BelowClasses(path)) return stored(kClassesRoot, *classes);
  return stored(root, path);
}

Creation Registry::PlanCreation(int root, const std::vector<std::u16string>& path) {
  if (auto place = Locate(root, path)) return Creation{std::move(*place), {}};
  int storeRoot = root;
  std::vector<std::u16string> storePath = path;
  if (root == kLocalMachine) {
    if (auto classes = BelowClasses(path)) {
      storeRoot = kClassesRoot;
      storePath = std::move(*classes);
    }
  }
  Creation creation{Place{storeRoot, {}, &tree_.roots[storeRoot], nullptr}, {}};
  size_t existing = 0;
  // Descends as far as keys exist and adds nothing to the tree. For HKEY_LOCAL_MACHINE with
  // {Software, Classes, .txt, Shell}, where .txt exists, the base is .txt in the kClassesRoot tree
  // and the names left are {Shell}.
  while (existing < storePath.size()) {
    Key* next = creation.base.key->FindSubkey(storePath[existing]);
    if (!next) break;
    creation.base.key = next;
    creation.base.path.push_back(next->Name());
    ++existing;
  }
  creation.names.assign(storePath.begin() + existing, storePath.end());
  return creation;
}

// Undoes Locate's translation: the user's {Software, Classes, .txt} seen from HKEY_CLASSES_ROOT
// becomes {.txt}, and the machine's {.txt} seen from HKEY_LOCAL_MACHINE becomes {Software,
// Classes, .txt}. The first case erases two names unchecked, so the place must lie in the user's
// classes.
std::vector<std::u16string> Registry::ViewPath(int root, Place&& place) {
  if (root == kClassesRoot && place.root == kCurrentUser)
    place.path.erase(place.path.begin(), place.path.begin() + kClassesPath.size());
  else if (root == kLocalMachine && place.root == kClassesRoot)
    place.path.insert(place.path.begin(), kClassesPath.begin(), kClassesPath.end());
  return std::move(place.path);
}

bool Registry::Refused(int root, const std::vector<std::u16string>& path,
                       control::RegistryRefusal what) const {
  for (const auto& r : refusals_) {
    // A refusal covers its key and everything below it, so a longer refused path cannot match;
    // skipping it also keeps the slice below within bounds.
    if (r.root != root || !(r.what & what) || r.path.size() > path.size()) continue;
    if (SamePath(r.path, std::vector<std::u16string>(path.begin(), path.begin() + r.path.size())))
      return true;
  }
  return false;
}

bool Registry::Refused(int root, const std::vector<std::u16string>& path, const Place& place,
                       control::RegistryRefusal what) const {
  if (Refused(root, path, what) || Refused(place.root, place.path, what)) return true;
  return place.root == kClassesRoot && Refused(kLocalMachine, Joined(kClassesPath, place.path), what);
}

HKEY Registry::NewHandle(int root, std::vector<std::u16string> path, REGSAM access) {
  // Values run 0x1000, 0x1004 and so on and are not reused, even after Reset, so a stale handle
  // does not come to name another key.
  uintptr_t value = nextHandle_;
  nextHandle_ += 4;
  handles_[value] = Handle{root, std::move(path), access};
  return reinterpret_cast<HKEY>(value);
}

bool Registry::CloseHandle(HKEY h) {
  std::lock_guard lock(mutex_);
  return handles_.erase(reinterpret_cast<uintptr_t>(h)) != 0;
}

std::size_t Registry::HandleCount() {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

void Registry::SetRefusal(int root, std::vector<std::u16string> path, control::RegistryRefusal what) {
  std::lock_guard lock(mutex_);
  // Dropping the old entry first makes a new refusal replace the earlier one for that exact path;
  // None just removes it. Refusals on keys below stay.
  std::erase_if(refusals_, [&](const Refusal& r) { return r.root == root && SamePath(r.path, path); });
  if (what != control::RegistryRefusal::None) refusals_.push_back(Refusal{root, std::move(path), what});
}

void Registry::ClearRefusals() {
  std::lock_guard lock(mutex_);
  refusals_.clear();
}

void Registry::SetFile(std::string path) {
  std::lock_guard lock(mutex_);
  BindFile(std::move(path));
}

std::string Registry::File() {
  std::lock_guard lock(mutex_);
  if (!fileBound_) BindFile(FileFromEnvironment());
  return file_.Path();
}

std::optional<std::string> Registry::LoadError() {
  std::lock_guard lock(mutex_);
  // The result can be ignored because Sync leaves the same outcome in error_.
  Sync(nullptr);
  return error_;
}

std::uint64_t Registry::ChangeCount() {
  std::lock_guard lock(mutex_);
  return changeCount_;
}

void Registry::Reset() {
  std::lock_guard lock(mutex_);
  handles_.clear();
  refusals_.clear();
  BindFile(FileFromEnvironment());  // read at the next call
}

}  // namespace winsim::reg
