// winsim: this process's registry: binding and syncing the file, handles, refusals, and the reset handler.
#include "registry_state.h"

#include <algorithm>
#include <cstdlib>

#include "codepage.h"
#include "winsim/control.h"

namespace winsim::reg {
namespace {

bool SamePath(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return cp::EqualNoCase(x, y);
         });
}

const bool kResetRegistered = [] {
  control::AddResetHandler([] { Registry::Get().Reset(); });
  return true;
}();

}  // namespace

Registry& Registry::Get() {
  static Registry* registry = new Registry;
  return *registry;
}

std::string Registry::FileFromEnvironment() {
  const char* env = std::getenv("WINSIM_REGISTRY");
  return env ? env : "";
}

void Registry::BindFile(std::string path) {
  file_.Bind(std::move(path));
  fileBound_ = true;
  error_.reset();
  tree_.Clear();
}

LONG Registry::Sync(const RegistryFile::Lock* lock) {
  if (!fileBound_) BindFile(FileFromEnvironment());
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
  if (h == HKEY_USERS) return usersAnswer;
  if (auto root = PredefinedRoot(h)) {
    t.root = *root;
    t.path.clear();
    t.access = KEY_ALL_ACCESS;
    t.key = &tree_.roots[*root];
    return ERROR_SUCCESS;
  }
  auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
  if (it == handles_.end()) return ERROR_INVALID_HANDLE;
  t.root = it->second.root;
  t.path = it->second.path;
  t.access = it->second.access;
  t.key = Walk(t.root, t.path);
  return t.key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

Key* Registry::Walk(int root, const std::vector<std::u16string>& path) {
  Key* key = &tree_.roots[root];
  for (const auto& name : path)
    if (!(key = key->FindSubkey(name))) return nullptr;
  return key;
}

bool Registry::Refused(int root, const std::vector<std::u16string>& path,
                       control::RegistryRefusal what) const {
  for (const auto& r : refusals_) {
    if (r.root != root || !(r.what & what) || r.path.size() > path.size()) continue;
    if (SamePath(r.path, std::vector<std::u16string>(path.begin(), path.begin() + r.path.size())))
      return true;
  }
  return false;
}

HKEY Registry::NewHandle(int root, std::vector<std::u16string> path, REGSAM access) {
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
  Sync(nullptr);
  return error_;
}

void Registry::Reset() {
  std::lock_guard lock(mutex_);
  handles_.clear();
  refusals_.clear();
  BindFile(FileFromEnvironment());  // read at the next call
}

}  // namespace winsim::reg
