// winsim: the registry functions of advapi32, the shared backing file and the registry's test control.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "codepage.h"
#include "registry_store.h"
#include "winsim/control.h"
#include "winsim/registry.h"

namespace winsim::reg {
namespace {

constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;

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

struct FileStamp {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  struct stat st;
  FileStamp stamp;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.valid = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

// Serialises read-modify-write cycles of processes sharing one file: an advisory lock on its folder, held
// from the re-read before a change to the rename after it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& file) {
    if (file.empty()) return;
    size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  int fd_ = -1;
};

// Where a call lands: the key, its root and path, and the rights of the handle it came through.
struct Target {
  int root = 0;
  std::vector<std::u16string> path;
  Key* key = nullptr;
  REGSAM access = 0;
};

class Registry {
 public:
  std::mutex mutex;

  // Every call starts here: binds the file on first use and reads it again when another process changed it.
  void Sync() {
    if (!fileBound_) BindFile(FileFromEnvironment());
    if (file_.empty()) return;
    FileStamp now = StampOf(file_);
    if (loaded_ && now == stamp_) return;
    stamp_ = now;
    loaded_ = true;
    tree_.Clear();
    keepBadFile_ = false;
    if (!now.valid) return;  // no file yet: an empty registry
    std::ifstream in(file_, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "winsim: cannot read the registry file '%s'; starting with an empty registry\n",
                   file_.c_str());
      keepBadFile_ = true;
      return;
    }
    if (auto error = ParseText(buffer.str(), tree_)) {
      std::fprintf(stderr,
                   "winsim: registry file '%s', %s; starting with an empty registry (the file is kept as "
                   "'%s.bad' when the registry is next written)\n",
                   file_.c_str(), error->c_str(), file_.c_str());
      keepBadFile_ = true;
    }
  }

  // Writes the registry back after a change: a temporary file beside it, then an atomic rename.
  LONG Persist() {
    if (file_.empty()) return ERROR_SUCCESS;
    if (keepBadFile_) {
      std::string bad = file_ + ".bad";
      std::rename(file_.c_str(), bad.c_str());
      keepBadFile_ = false;
    }
    std::string temp = file_ + ".tmp." + std::to_string(::getpid());
    std::string text = FormatTree(tree_);
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), file_.c_str()) != 0) ok = false;
    if (!ok) {
      int error = errno;
      std::remove(temp.c_str());
      std::fprintf(stderr, "winsim: cannot write the registry file '%s': %s\n", file_.c_str(),
                   std::strerror(error));
      loaded_ = false;  // the change did not happen: the next call reads the file as it is
      return ERROR_CANTWRITE;
    }
    stamp_ = StampOf(file_);
    return ERROR_SUCCESS;
  }

  static std::optional<int> PredefinedRoot(HKEY h) {
    if (h == HKEY_CLASSES_ROOT) return kClassesRoot;
    if (h == HKEY_CURRENT_USER) return kCurrentUser;
    if (h == HKEY_LOCAL_MACHINE) return kLocalMachine;
    return std::nullopt;
  }

  // Resolves a handle; `usersAnswer` is the answer for HKEY_USERS, which holds nothing here.
  LONG Resolve(HKEY h, Target& t, LONG usersAnswer = ERROR_FILE_NOT_FOUND) {
    if (h == HKEY_USERS) return usersAnswer;
    if (auto root = PredefinedRoot(h)) {
      t.root = *root;
      t.path.clear();
      t.access = kAllAccess;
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

  // Brings the registry up to date and resolves `h` for a reading call that needs the right `needed`.
  LONG ResolveToRead(HKEY h, REGSAM needed, Target& t) {
    Sync();
    if (LONG rc = Resolve(h, t)) return rc;
    return (t.access & needed) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

  Key* Walk(int root, const std::vector<std::u16string>& path) {
    Key* key = &tree_.roots[root];
    for (const auto& name : path)
      if (!(key = key->FindSubkey(name))) return nullptr;
    return key;
  }

  bool Refused(int root, const std::vector<std::u16string>& path, control::RegistryRefusal what) const {
    for (const auto& r : refusals_) {
      if (r.root != root || !(r.what & what) || r.path.size() > path.size()) continue;
      bool prefix = true;
      for (size_t i = 0; i < r.path.size() && prefix; ++i) prefix = cp::EqualNoCase(r.path[i], path[i]);
      if (prefix) return true;
    }
    return false;
  }

  HKEY NewHandle(int root, std::vector<std::u16string> path, REGSAM access) {
    uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    handles_[value] = Handle{root, std::move(path), access};
    return reinterpret_cast<HKEY>(value);
  }

  bool CloseHandle(HKEY h) { return handles_.erase(reinterpret_cast<uintptr_t>(h)) != 0; }

  void SetRefusal(int root, std::vector<std::u16string> path, control::RegistryRefusal what) {
    for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
      if (it->root == root && it->path.size() == path.size() &&
          std::equal(
              path.begin(), path.end(), it->path.begin(),
              [](const std::u16string& a, const std::u16string& b) { return cp::EqualNoCase(a, b); })) {
        refusals_.erase(it);
        break;
      }
    }
    if (what != control::RegistryRefusal::None) refusals_.push_back(Refusal{root, std::move(path), what});
  }

  void ClearRefusals() { refusals_.clear(); }
  Tree& tree() { return tree_; }

  void BindFile(std::string path) {
    file_ = std::move(path);
    fileBound_ = true;
    loaded_ = false;
    keepBadFile_ = false;
    tree_.Clear();
  }
  const std::string& file() {
    if (!fileBound_) Sync();
    return file_;
  }
  // Taken by every call that may change the registry, before Sync: under the lock the file is read again
  // whatever its stamp says, so that no change of another process is written over.
  FolderLock LockForChange() {
    if (!fileBound_) Sync();
    FolderLock lock(file_);
    if (!file_.empty() && !keepBadFile_) loaded_ = false;
    return lock;
  }

  void Reset() {
    handles_.clear();
    refusals_.clear();
    BindFile(FileFromEnvironment());  // read at the next call
  }

 private:
  static std::string FileFromEnvironment() {
    const char* env = std::getenv("WINSIM_REGISTRY");
    return env ? env : "";
  }

  Tree tree_;
  std::map<uintptr_t, Handle> handles_;
  uintptr_t nextHandle_ = 0x1000;
  std::vector<Refusal> refusals_;
  std::string file_;
  bool fileBound_ = false;
  bool loaded_ = false;
  bool keepBadFile_ = false;
  FileStamp stamp_;
};

// Never destroyed: objects of other libraries may close keys while the process exits.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

const bool kResetRegistered = [] {
  control::AddResetHandler([] {
    std::lock_guard lock(Reg().mutex);
    Reg().Reset();
  });
  return true;
}();

REGSAM NormaliseAccess(REGSAM sam) {
  constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericAll = 0x10000000u,
                   kMaximumAllowed = 0x02000000u;
  REGSAM out = sam & 0x000F003Fu;
  if (sam & kGenericRead) out |= KEY_READ;
  if (sam & kGenericWrite) out |= KEY_WRITE;
  if (sam & (kGenericAll | kMaximumAllowed)) out |= KEY_ALL_ACCESS;
  return out;
}

// Splits a relative subkey path; a leading backslash or an over-long name is refused as Windows does.
LONG SubkeyNames(const char16_t* subKey, std::vector<std::u16string>& names) {
  names.clear();
  if (subKey == nullptr) return ERROR_SUCCESS;
  std::u16string_view view(subKey);
  if (!view.empty() && view.front() == u'\\') return ERROR_BAD_PATHNAME;
  names = SplitPath(view);
  for (const auto& name : names)
    if (name.size() > 255) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

std::vector<std::u16string> Concat(const std::vector<std::u16string>& a,
                                   const std::vector<std::u16string>& b) {
  std::vector<std::u16string> out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The common answer of value queries: size only, data, or ERROR_MORE_DATA with the size needed.
LONG CopyOut(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD size) {
  if (size == nullptr) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD capacity = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (data == nullptr) return ERROR_SUCCESS;
  if (capacity < bytes.size()) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Stored form of string data: UTF-16; REG_SZ and REG_EXPAND_SZ end after their first NUL, and get one.
std::vector<uint8_t> StoredString(DWORD type, std::u16string text) {
  if (type != REG_MULTI_SZ) {
    size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    text += u'\0';
  }
  return ToUtf16Bytes(text);
}

// Data as the ANSI functions answer it: string types converted to Windows-1252.
std::vector<uint8_t> AnsiView(const Value& v) {
  if (!IsStringType(v.type)) return v.data;
  std::string ansi = cp::WideToAnsi(FromUtf16Bytes(v.data));
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

// ---- the operations, on UTF-16 names ----

LONG OpenKey(HKEY base, const char16_t* subKey, REGSAM sam, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  r.Sync();
  Target t;
  if (LONG rc = r.Resolve(base, t)) return rc;
  std::vector<std::u16string> names;
  if (LONG rc = SubkeyNames(subKey, names)) return rc;
  auto path = Concat(t.path, names);
  if (r.Refused(t.root, path, control::RegistryRefusal::Open)) return ERROR_ACCESS_DENIED;
  Key* key = t.key;
  std::vector<std::u16string> canonical = t.path;
  for (const auto& name : names) {
    if (!(key = key->FindSubkey(name))) return ERROR_FILE_NOT_FOUND;
    canonical.push_back(key->Name());
  }
  *result = r.NewHandle(t.root, std::move(canonical), NormaliseAccess(sam));
  return ERROR_SUCCESS;
}

LONG CreateKey(HKEY base, const char16_t* subKey, REGSAM sam, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  FolderLock fileLock = r.LockForChange();
  r.Sync();
  Target t;
  if (LONG rc = r.Resolve(base, t, ERROR_ACCESS_DENIED)) return rc;
  std::vector<std::u16string> names;
  if (LONG rc = SubkeyNames(subKey, names)) return rc;
  auto path = Concat(t.path, names);
  if (r.Refused(t.root, path, control::RegistryRefusal::Create)) return ERROR_ACCESS_DENIED;
  // Check before changing anything, so that a refused creation leaves no partial path behind.
  Key* key = t.key;
  size_t existing = 0;
  while (existing < names.size() && key->FindSubkey(names[existing]))
    key = key->FindSubkey(names[existing++]);
  bool creates = existing < names.size();
  if (creates && !(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> canonical = t.path;
  key = t.key;
  for (auto& name : names) {
    key = key->AddSubkey(name);
    canonical.push_back(key->Name());
  }
  if (disposition) *disposition = creates ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  if (creates) {
    if (LONG rc = r.Persist()) return rc;
  }
  *result = r.NewHandle(t.root, std::move(canonical), NormaliseAccess(sam));
  return ERROR_SUCCESS;
}

LONG SetValue(HKEY h, const char16_t* name, DWORD type, std::vector<uint8_t> data) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  FolderLock fileLock = r.LockForChange();
  r.Sync();
  Target t;
  if (LONG rc = r.Resolve(h, t, ERROR_ACCESS_DENIED)) return rc;
  if (!(t.access & KEY_SET_VALUE) || r.Refused(t.root, t.path, control::RegistryRefusal::Write))
    return ERROR_ACCESS_DENIED;
  t.key->SetValue(name ? std::u16string(name) : std::u16string(), type, std::move(data));
  return r.Persist();
}

// A copy of the value found, made under the lock.
LONG QueryValue(HKEY h, const char16_t* name, Value& out) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  Target t;
  if (LONG rc = r.ResolveToRead(h, KEY_QUERY_VALUE, t)) return rc;
  const Value* v = t.key->FindValue(name ? std::u16string_view(name) : std::u16string_view());
  if (!v) return ERROR_FILE_NOT_FOUND;
  out = *v;
  return ERROR_SUCCESS;
}

LONG DeleteValue(HKEY h, const char16_t* name) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  FolderLock fileLock = r.LockForChange();
  r.Sync();
  Target t;
  if (LONG rc = r.Resolve(h, t)) return rc;
  if (!(t.access & KEY_SET_VALUE) || r.Refused(t.root, t.path, control::RegistryRefusal::Write))
    return ERROR_ACCESS_DENIED;
  if (!t.key->RemoveValue(name ? std::u16string_view(name) : std::u16string_view()))
    return ERROR_FILE_NOT_FOUND;
  return r.Persist();
}

LONG DeleteKey(HKEY base, const char16_t* subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  FolderLock fileLock = r.LockForChange();
  r.Sync();
  Target t;
  if (LONG rc = r.Resolve(base, t)) return rc;
  std::vector<std::u16string> names;
  if (LONG rc = SubkeyNames(subKey, names)) return rc;
  auto path = Concat(t.path, names);
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
  if (r.Refused(t.root, path, control::RegistryRefusal::Write)) return ERROR_ACCESS_DENIED;
  Key* parent = t.key;
  Key* key = t.key;
  if (names.empty()) {
    auto parentPath = t.path;
    parentPath.pop_back();
    parent = r.Walk(t.root, parentPath);
  } else {
    for (const auto& name : names) {
      parent = key;
      if (!(key = key->FindSubkey(name))) return ERROR_FILE_NOT_FOUND;
    }
  }
  if (!key->Subkeys().empty()) return ERROR_ACCESS_DENIED;
  std::u16string name = key->Name();
  parent->RemoveSubkey(name);
  return r.Persist();
}

LONG EnumKey(HKEY h, DWORD index, std::u16string& name) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  Target t;
  if (LONG rc = r.ResolveToRead(h, KEY_ENUMERATE_SUB_KEYS, t)) return rc;
  if (index >= t.key->Subkeys().size()) return ERROR_NO_MORE_ITEMS;
  name = t.key->Subkeys()[index]->Name();
  return ERROR_SUCCESS;
}

LONG EnumValue(HKEY h, DWORD index, Value& value) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  Target t;
  if (LONG rc = r.ResolveToRead(h, KEY_QUERY_VALUE, t)) return rc;
  if (index >= t.key->Values().size()) return ERROR_NO_MORE_ITEMS;
  value = t.key->Values()[index];
  return ERROR_SUCCESS;
}

template <class Char>
LONG CopyName(const std::basic_string<Char>& name, Char* buffer, LPDWORD chars) {
  if (buffer == nullptr || chars == nullptr) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(Char));
  buffer[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void ClearClassAndTime(LPDWORD classChars, void* classBuffer, size_t charSize, PFILETIME time) {
  if (classBuffer && classChars && *classChars > 0) std::memset(classBuffer, 0, charSize);
  if (classChars) *classChars = 0;
  if (time) *time = FILETIME{0, 0};
}

// A name argument of the ANSI functions in UTF-16; a null argument stays null.
class WideArg {
 public:
  explicit WideArg(LPCSTR ansi) : present_(ansi != nullptr), text_(ansi ? cp::AnsiToWide(ansi) : u"") {}
  const char16_t* get() const { return present_ ? text_.c_str() : nullptr; }

 private:
  bool present_;
  std::u16string text_;
};

}  // namespace
}  // namespace winsim::reg

using namespace winsim::reg;
namespace cp = winsim::cp;

extern "C" {

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  WideArg sub(lpSubKey);
  return OpenKey(hKey, sub.get(), samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return CreateKey(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  WideArg sub(lpSubKey);
  return CreateKey(hKey, sub.get(), samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  if (Registry::PredefinedRoot(hKey) || hKey == HKEY_USERS) return ERROR_SUCCESS;
  return r.CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WINAPI RegFlushKey(HKEY hKey) {
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  r.Sync();
  Target t;
  return r.Resolve(hKey, t);  // changes are written at once; nothing is pending
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return DeleteKey(hKey, lpSubKey);
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  WideArg sub(lpSubKey);
  return DeleteKey(hKey, sub.get());
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return DeleteValue(hKey, lpValueName);
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  WideArg name(lpValueName);
  return DeleteValue(hKey, name.get());
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> data(lpData, lpData + (lpData ? cbData : 0));
  if (IsStringType(dwType)) data = StoredString(dwType, FromUtf16Bytes(data));
  return SetValue(hKey, lpValueName, dwType, std::move(data));
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  WideArg name(lpValueName);
  std::vector<uint8_t> data(lpData, lpData + (lpData ? cbData : 0));
  if (IsStringType(dwType))
    data = StoredString(
        dwType, cp::AnsiToWide(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
  return SetValue(hKey, name.get(), dwType, std::move(data));
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG rc = QueryValue(hKey, lpValueName, v)) return rc;
  if (lpType) *lpType = v.type;
  return CopyOut(v.data, lpData, lpcbData);
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  WideArg name(lpValueName);
  Value v;
  if (LONG rc = QueryValue(hKey, name.get(), v)) return rc;
  if (lpType) *lpType = v.type;
  return CopyOut(AnsiView(v), lpData, lpcbData);
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  if (LONG rc = EnumKey(hKey, dwIndex, name)) return rc;
  if (LONG rc = CopyName(name, lpName, lpcchName)) return rc;
  ClearClassAndTime(lpcchClass, lpClass, sizeof(WCHAR), lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  if (LONG rc = EnumKey(hKey, dwIndex, name)) return rc;
  if (LONG rc = CopyName(cp::WideToAnsi(name), lpName, lpcchName)) return rc;
  ClearClassAndTime(lpcchClass, lpClass, sizeof(CHAR), lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG rc = EnumValue(hKey, dwIndex, v)) return rc;
  if (LONG rc = CopyName(v.name, lpValueName, lpcchValueName)) return rc;
  if (lpType) *lpType = v.type;
  return CopyOut(v.data, lpData, lpcbData);
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG rc = EnumValue(hKey, dwIndex, v)) return rc;
  if (LONG rc = CopyName(cp::WideToAnsi(v.name), lpValueName, lpcchValueName)) return rc;
  if (lpType) *lpType = v.type;
  return CopyOut(AnsiView(v), lpData, lpcbData);
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                             LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  auto& r = Reg();
  std::lock_guard lock(r.mutex);
  Target t;
  if (LONG rc = r.ResolveToRead(hKey, KEY_QUERY_VALUE, t)) return rc;
  DWORD maxSub = 0, maxName = 0, maxData = 0;
  for (const auto& sub : t.key->Subkeys()) maxSub = std::max<DWORD>(maxSub, sub->Name().size());
  for (const auto& v : t.key->Values()) {
    maxName = std::max<DWORD>(maxName, v.name.size());
    maxData = std::max<DWORD>(maxData, v.data.size());
  }
  ClearClassAndTime(lpcchClass, lpClass, sizeof(CHAR), lpftLastWriteTime);
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(t.key->Subkeys().size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(t.key->Values().size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  return ERROR_SUCCESS;
}

}  // extern "C"

namespace winsim::control {

void RefuseRegistryKey(HKEY root, const std::string& path, RegistryRefusal what) {
  auto index = Registry::PredefinedRoot(root);
  if (!index) return;
  std::lock_guard lock(Reg().mutex);
  Reg().SetRefusal(*index, SplitPath(cp::AnsiToWide(path)), what);
}

void ClearRegistryRefusals() {
  std::lock_guard lock(Reg().mutex);
  Reg().ClearRefusals();
}

void ClearRegistry() {
  std::lock_guard lock(Reg().mutex);
  FolderLock fileLock = Reg().LockForChange();
  Reg().Sync();
  Reg().tree().Clear();
  Reg().Persist();
}

std::string DumpRegistry() {
  std::lock_guard lock(Reg().mutex);
  Reg().Sync();
  return FormatTree(Reg().tree());
}

std::optional<std::string> ExportRegistryKey(HKEY root, const std::string& path) {
  auto index = Registry::PredefinedRoot(root);
  if (!index) return std::nullopt;
  std::lock_guard lock(Reg().mutex);
  Reg().Sync();
  std::vector<std::u16string> canonical;
  Key* key = &Reg().tree().roots[*index];
  for (const auto& name : SplitPath(cp::AnsiToWide(path))) {
    if (!(key = key->FindSubkey(name))) return std::nullopt;
    canonical.push_back(key->Name());
  }
  return FormatSubtree(*index, canonical, *key);
}

std::optional<std::string> ImportRegistryText(const std::string& text) {
  Tree parsed;
  if (auto error = ParseText(text, parsed)) return error;
  std::lock_guard lock(Reg().mutex);
  FolderLock fileLock = Reg().LockForChange();
  Reg().Sync();
  for (int i = 0; i < kRootCount; ++i) std::swap(Reg().tree().roots[i], parsed.roots[i]);
  Reg().Persist();
  return std::nullopt;
}

void SetRegistryFile(const std::string& path) {
  std::lock_guard lock(Reg().mutex);
  Reg().BindFile(path);
}

std::string RegistryFile() {
  std::lock_guard lock(Reg().mutex);
  return Reg().file();
}

}  // namespace winsim::control
