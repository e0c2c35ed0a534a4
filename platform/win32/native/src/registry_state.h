// winsim internal: this process's registry (key tree, open handles, injected refusals, backing file) and the
// one way every call reaches it: a reading call syncs and resolves, a changing call also locks the file and
// writes what it changed.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "registry_file.h"
#include "registry_store.h"
#include "winsim/control/registry.h"
#include "winsim/registry.h"

namespace winsim::reg {

// A key as stored: its root and canonical path. HKEY_CLASSES_ROOT shows the user's classes
// (HKEY_CURRENT_USER\Software\Classes) over the machine's (stored as the kClassesRoot tree, which
// HKEY_LOCAL_MACHINE\Software\Classes also names): a key found there is the user's when the user has it, and
// `shadow` is then the machine's key of the same name, whose values and subkeys show where the user's have
// none.
struct Place {
  int root = 0;
  std::vector<std::u16string> path;
  Key* key = nullptr;
  Key* shadow = nullptr;
};

// Where a call lands: the root and path its handle names, the key as stored, and the handle's rights.
struct Target {
  int root = 0;
  std::vector<std::u16string> path;
  Key* key = nullptr;
  REGSAM access = 0;
  Place place;
};

// The key to create for a path: `base` exists; `names` are added below it (none: the key exists).
struct Creation {
  Place base;
  std::vector<std::u16string> names;
};

// What a key shows through its handle: its own values and subkeys, and those of its shadow it lacks.
const Value* FindValue(const Target& t, std::u16string_view name);
std::vector<const Key*> Subkeys(const Target& t);
std::vector<const Value*> Values(const Target& t);
// Entry `index` of those lists (nothing past the end), without copying a key that has no shadow.
const Key* SubkeyAt(const Target& t, size_t index);
const Value* ValueAt(const Target& t, size_t index);

// What a change writes to the file: the sections that record it, or the whole tree. Nothing: no change.
struct Edit {
  std::string sections;
  bool whole = false;
  bool backed = true;  // false: no file, so no section need be formatted
};

class Registry {
 public:
  static Registry&
  Get();  // never destroyed: objects of other libraries may close keys while the process exits

  // A reading call, under the process's lock, on the registry brought up to date; body(): LONG.
  template <class Body>
  LONG Read(Body&& body) {
    std::lock_guard lock(mutex_);
    if (LONG rc = Sync(nullptr)) return rc;
    return body();
  }
  // A reading call on `h`, which must grant `needed` (0: any right); body(const Target&): LONG.
  template <class Body>
  LONG Read(HKEY h, REGSAM needed, Body&& body) {
    return Read([&]() -> LONG {
      Target t;
      if (LONG rc = Resolve(h, t)) return rc;
      if (needed && !(t.access & needed)) return ERROR_ACCESS_DENIED;
      return body(static_cast<const Target&>(t));
    });
  }

  // Every call that may change the registry: the process's lock, the file's lock, the file read again if
  // another process changed it, then body(Edit&): LONG; what the body recorded is written, and done() runs
  // once it is.
  template <class Body, class Done>
  LONG Change(Body&& body, Done&& done) {
    std::lock_guard lock(mutex_);
    ++changeCount_;
    if (!fileBound_) BindFile(FileFromEnvironment());
    RegistryFile::Lock fileLock = file_.LockForChange();
    if (LONG rc = Sync(&fileLock)) return rc;
    Edit edit;
    edit.backed = !file_.Path().empty();
    if (LONG rc = body(edit)) return rc;
    if (edit.whole || !edit.sections.empty()) {
      if (LONG rc = file_.Write(tree_, fileLock, edit.sections, edit.whole)) return rc;
    }
    done();
    return ERROR_SUCCESS;
  }
  // The same on the key `h` resolves to; `usersAnswer` is the answer for HKEY_USERS. body(Target&, Edit&).
  template <class Body, class Done>
  LONG Change(HKEY h, LONG usersAnswer, Body&& body, Done&& done) {
    return Change(
        [&](Edit& edit) -> LONG {
          Target t;
          if (LONG rc = Resolve(h, t, usersAnswer)) return rc;
          return body(t, edit);
        },
        done);
  }

  static std::optional<int> PredefinedRoot(HKEY h);
  Key* Walk(int root, const std::vector<std::u16string>& path);
  // The key root\path names, as a handle of `root` sees it; nothing when there is none.
  std::optional<Place> Locate(int root, const std::vector<std::u16string>& path);
  // Where creating root\path writes: the key itself when it shows already, otherwise the deepest existing
  // key on its way in the place that takes new keys (for HKEY_CLASSES_ROOT the machine's classes).
  Creation PlanCreation(int root, const std::vector<std::u16string>& path);
  // A stored key's path as a handle of `root` names it (taken from the place).
  static std::vector<std::u16string> ViewPath(int root, Place&& place);
  bool Refused(int root, const std::vector<std::u16string>& path, control::RegistryRefusal what) const;
  // Refused through the path a call names or through the place where the call lands.
  bool Refused(int root, const std::vector<std::u16string>& path, const Place& place,
               control::RegistryRefusal what) const;
  // Handles are made and closed by calls that hold the process's lock (inside Read or Change).
  HKEY NewHandle(int root, std::vector<std::u16string> path, REGSAM access);
  Tree& tree() { return tree_; }

  // Test controls and RegCloseKey, each under the process's lock.
  bool CloseHandle(HKEY h);
  std::size_t HandleCount();
  void SetRefusal(int root, std::vector<std::u16string> path, control::RegistryRefusal what);
  void ClearRefusals();
  void SetFile(std::string path);
  std::string File();
  std::optional<std::string> LoadError();
  void Reset();
  std::uint64_t ChangeCount();

 private:
  struct Handle {
    int root;
    std::vector<std::u16string> path;
    REGSAM access;
  };
  struct Refusal {
    int root;
    std::vector<std::u16string> path;
    control::RegistryRefusal what;
  };

  static std::string FileFromEnvironment();
  void BindFile(std::string path);
  // Binds the file on first use and reads what another process changed; ERROR_BADDB while the file is
  // malformed (nothing is then read or written until it is mended).
  LONG Sync(const RegistryFile::Lock* lock);
  LONG Resolve(HKEY h, Target& t, LONG usersAnswer = ERROR_FILE_NOT_FOUND);

  std::mutex mutex_;
  Tree tree_;
  std::map<uintptr_t, Handle> handles_;
  uintptr_t nextHandle_ = 0x1000;
  std::vector<Refusal> refusals_;
  RegistryFile file_;
  bool fileBound_ = false;
  std::optional<std::string> error_;
  std::uint64_t changeCount_ = 0;  // calls that may have changed tree_
};

}  // namespace winsim::reg
