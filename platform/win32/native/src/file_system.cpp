// winsim: the emulated drive C: on a host folder: path resolution without regard to case, files opened
// with sharing rules, kept attributes, folders and the file search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "call_faults.h"
#include "codepage.h"
#include "file_system.h"
#include "winsim/control.h"
#include "winsim/file.h"
#include "winsim/kernel.h"

namespace winsim::files {
namespace {

// Serves Win32 file calls from a host folder that stands for drive C:. The exported A and W
// functions first ask for an injected fault, then turn the name into UTF-16 and pass it to a
// shared routine, which resolves it to a host path and works with POSIX calls. One FileSystem
// object holds the root, the attributes kept in memory and a single handle table for open files
// and searches, all under one mutex. ResolveLocked expects that mutex to be held already, whereas
// Resolve takes it. A handle made by an open or a search lives until its matching close call or a
// reset.
struct OpenFile {
  std::string path;
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
};
struct Found {
  std::u16string name;
  DWORD attributes = 0;
  unsigned long long size = 0;
};
// A listing taken in full when the search begins; `next` is the index of the entry to hand out
// next, so later changes in the folder do not show.
struct Search {
  std::vector<Found> entries;
  std::size_t next = 0;
};

struct FileSystem {
  std::mutex mutex;
  std::string root;
  // Kept in memory only: the host file's mode bits are not changed to match.
  std::map<std::string, DWORD> attributes;  // by host path, where they differ from the start value
  std::map<std::uintptr_t, std::variant<OpenFile, Search>> handles;
  // Files and searches draw from the same counter. Reset leaves it alone, so a handle from before
  // a reset does not come to name a new entry.
  std::uintptr_t nextHandle = 0x7000;

  // Takes no lock itself: the reset handler already holds the mutex, and Fs() calls it before the
  // object is shared. Descriptors must be closed before the table is cleared, as the entries do
  // not close them on destruction. The root goes back to WINSIM_ROOT, which drops one set by
  // SetFileSystemRoot.
  void Reset() {
    for (auto& [value, entry] : handles)
      if (auto* file = std::get_if<OpenFile>(&entry)) ::close(file->fd);
    handles.clear();
    attributes.clear();
    const char* env = std::getenv("WINSIM_ROOT");
    root = env ? env : "";
  }
};

// Created on first use and not destroyed, so it stays usable while other static objects are being
// torn down.
FileSystem& Fs() {
  static FileSystem* fs = [] {
    auto* created = new FileSystem;
    created->Reset();
    return created;
  }();
  return *fs;
}

const bool kResetRegistered = [] {
  control::AddResetHandler([] {
    std::lock_guard lock(Fs().mutex);
    Fs().Reset();
  });
  return true;
}();

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool Exists(const std::string& path, struct stat* info = nullptr) {
  struct stat local;
  return ::stat(path.c_str(), info ? info : &local) == 0;
}

// The existing entry of `folder` named `name` without regard to case, else `name` itself.
std::string MatchEntry(const std::string& folder, const std::string& name) {
  // An exact host name wins, which matters on a host where "Log" and "log" can both exist. Only
  // without one is the folder scanned, and then the first match in readdir order is taken.
  if (Exists(folder + "/" + name)) return name;
  std::string match = name;
  if (DIR* dir = ::opendir(folder.c_str())) {
    const std::u16string wanted = cp::Utf8ToWide(name);
    while (dirent* entry = ::readdir(dir)) {
      if (cp::EqualNoCase(cp::Utf8ToWide(entry->d_name), wanted)) {
        match = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  // With no match, or a folder that cannot be opened, the wanted name comes back as given, so
  // paths of files still to be created resolve too.
  return match;
}

DWORD StartAttributes(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

// `path` must be spelled as ResolveLocked returns it, since the map is searched by exact host
// path. `info` matters only when nothing has been stored.
DWORD AttributesOf(FileSystem& fs, const std::string& path, const struct stat& info) {
  auto it = fs.attributes.find(path);
  return it != fs.attributes.end() ? it->second : StartAttributes(info);
}

// The caller holds the mutex; the entry is owned by the table from here on.
HANDLE NewHandle(FileSystem& fs, std::variant<OpenFile, Search> entry) {
  const std::uintptr_t value = fs.nextHandle++;
  fs.handles.emplace(value, std::move(entry));
  return reinterpret_cast<HANDLE>(value);
}

// Gives null both for an unknown handle and for one of the other kind, so a search handle is not
// accepted as a file. The pointer is good only while the mutex is held.
template <class T>
T* Lookup(FileSystem& fs, HANDLE handle) {
  auto it = fs.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == fs.handles.end() ? nullptr : std::get_if<T>(&it->second);
}

// Checks both directions: the new access against what the holder shares, then the holder's access
// against what the newcomer shares. For example, if a file is held for reading with
// FILE_SHARE_READ, a request to write fails on the second test; a request to read that shares only
// writing fails on the third.
bool SharingAllows(const OpenFile& held, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(held.share & FILE_SHARE_READ)) return false;
  if ((access & GENERIC_WRITE) && !(held.share & FILE_SHARE_WRITE)) return false;
  if ((held.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
  if ((held.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  return true;
}

// "*" any run, "?" one character; compared without regard to case.
bool Matches(std::u16string_view name, std::u16string_view pattern) {
  std::size_t n = 0, p = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || cp::FoldCase(pattern[p]) == cp::FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      // Gives the star one more character and retries the rest of the pattern from there.
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Trailing stars have been skipped, since they match nothing as well; any other pattern left
  // over means the name was too short.
  return p == pattern.size();
}

}  // namespace

// The caller must hold the mutex, which is not recursive. Answers an empty string when no root is
// set or the path does not begin with "C:" in either case. "C:" alone gives the root, and "C:x" is
// read from the root as "C:\x" would be, since there is no current folder.
std::string ResolveLocked(std::u16string_view windowsPath) {
  const std::string& root = Fs().root;
  if (root.empty() || windowsPath.size() < 2 || cp::FoldCase(windowsPath[0]) != cp::FoldCase(u'C') ||
      windowsPath[1] != u':')
    return {};
  std::string path = root;
  std::vector<std::size_t> marks;  // where each part begins, to undo a ".."
  std::size_t i = 2;
  while (i < windowsPath.size()) {
    while (i < windowsPath.size() && IsSeparator(windowsPath[i])) ++i;
    std::size_t end = i;
    while (end < windowsPath.size() && !IsSeparator(windowsPath[end])) ++end;
    if (end == i) break;
    const std::u16string_view part = windowsPath.substr(i, end - i);
    i = end;
    if (part == u".") continue;
    // Cuts the path back to where the previous part began. With root "/r", "C:\a\..\b" goes "/r",
    // "/r/a", "/r", "/r/b". At the root there is no mark left, so the ".." is dropped and the path
    // stays there.
    if (part == u"..") {
      if (!marks.empty()) {
        path.resize(marks.back());
        marks.pop_back();
      }
      continue;
    }
    // The mark is taken before the slash is added, so undoing the part removes the slash as well.
    marks.push_back(path.size());
    // Matched against the host folder built so far, so each part depends on the real spelling of
    // those before it.
    const std::string entry = MatchEntry(path, cp::WideToUtf8(part));
    path.push_back('/');
    path.append(entry);
  }
  return path;
}

std::string Resolve(std::u16string_view windowsPath) {
  std::lock_guard lock(Fs().mutex);
  return ResolveLocked(windowsPath);
}

// `hostPath` must lie below the root, as made by Resolve. The walk stops at each slash and at the
// end: for root "/r" and "/r/a/b" it makes "/r/a", then "/r/a/b". Folders made before a failure
// are left in place.
bool MakeFolders(const std::string& hostPath) {
  const std::string& root = Fs().root;
  for (std::size_t slash = root.size() + 1; slash <= hostPath.size(); ++slash) {
    if (slash != hostPath.size() && hostPath[slash] != '/') continue;
    const std::string prefix = hostPath.substr(0, slash);
    if (!Exists(prefix) && ::mkdir(prefix.c_str(), 0777) != 0) return false;
  }
  return true;
}

}  // namespace winsim::files

namespace winsim::control {

// Trailing slashes are removed because ResolveLocked adds its own: "/srv/c/" becomes "/srv/c". A
// lone "/" is kept, as an empty root means there is no drive. Open handles and stored attributes
// are not touched.
void SetFileSystemRoot(const std::string& hostFolder) {
  std::lock_guard lock(files::Fs().mutex);
  files::Fs().root = hostFolder;
  while (files::Fs().root.size() > 1 && files::Fs().root.back() == '/') files::Fs().root.pop_back();
}

std::string FileSystemRoot() {
  std::lock_guard lock(files::Fs().mutex);
  return files::Fs().root;
}

std::string HostPath(const std::string& windowsPath) {
  return files::Resolve(cp::AnsiToWide(windowsPath));
}

// Counts searches that have not been closed as well as files.
std::size_t OpenFileCount() {
  std::lock_guard lock(files::Fs().mutex);
  return files::Fs().handles.size();
}

}  // namespace winsim::control

using namespace winsim;
using namespace winsim::files;

namespace {

// Sets the error and yields the failure value in one expression, so callers can write `return
// Fail(...)`.
HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}
BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}
// A transfer that failed before it began.
BOOL Emptied(LPDWORD moved) {
  if (moved) *moved = 0;
  return FALSE;
}

// Shared body of CreateFileA and CreateFileW. All tests come before ::open, so a refused call
// neither creates nor truncates anything, and the mutex is held throughout so that no other open
// can slip in between the sharing test and the new table entry.
HANDLE OpenFileW(std::u16string_view name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  const std::string path = ResolveLocked(name);
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat info;
  // A missing parent is told apart from a missing file: path not found here, file not found
  // further down.
  if (!Exists(folder, &info) || !S_ISDIR(info.st_mode)) return Fail(ERROR_PATH_NOT_FOUND);
  // `info` is reused and describes the file only if `exists` is true; otherwise it still holds the
  // parent folder's data.
  const bool exists = Exists(path, &info);
  if (exists && S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (exists && disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING))
    return Fail(ERROR_FILE_NOT_FOUND);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
  // Handles are compared by resolved host path, so names that differ only in case meet the same
  // sharing rules once the file exists. Search entries are skipped.
  for (const auto& [value, entry] : fs.handles) {
    const auto* held = std::get_if<OpenFile>(&entry);
    if (held && held->path == path && !SharingAllows(*held, access, share))
      return Fail(ERROR_SHARING_VIOLATION);
  }
  // The read-only mark lives in the attribute map, so the host would not refuse this write by
  // itself. It applies to existing files only: a file created read-only can still be written
  // through the handle that created it.
  if (exists && (access & GENERIC_WRITE) && (AttributesOf(fs, path, info) & FILE_ATTRIBUTE_READONLY))
    return Fail(ERROR_ACCESS_DENIED);
  int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (!exists) mode |= O_CREAT;
  if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) mode |= O_TRUNC;
  const int fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(ERROR_ACCESS_DENIED);
  // Attributes are taken from the flags only for a new file. A leftover entry for the same path is
  // erased first, and plain ARCHIVE is not stored because it is already the start value of a file.
  if (!exists) {
    const DWORD kept = flags & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE);
    fs.attributes.erase(path);
    if (kept && kept != FILE_ATTRIBUTE_ARCHIVE) fs.attributes[path] = kept;
  }
  // ERROR_ALREADY_EXISTS goes with a valid handle here: it tells the caller that CREATE_ALWAYS or
  // OPEN_ALWAYS found a file.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return NewHandle(fs, OpenFile{path, fd, access, share});
}

// Lists the folder once, sorts the matches, hands the first to the caller and keeps the rest
// behind a handle for FindNext. `first` is set only on success.
HANDLE FindFirst(std::u16string_view pattern, Found& first) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  // Splits after the last separator: "C:\logs\*.txt" gives folder "C:\logs\" and leaf "*.txt".
  // Wildcards therefore work in the last part only.
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1])) --cut;
  const std::u16string_view leaf = pattern.substr(cut);
  const std::string folder = ResolveLocked(pattern.substr(0, cut));
  struct stat info;
  if (folder.empty() || !Exists(folder, &info) || !S_ISDIR(info.st_mode)) return Fail(ERROR_PATH_NOT_FOUND);
  Search search;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::u16string name = cp::Utf8ToWide(entry->d_name);
      // An empty leaf, as in "C:\logs\", lists the whole folder. The "." and ".." entries from
      // readdir go through the same match.
      if (!Matches(name, leaf.empty() ? u"*" : leaf)) continue;
      const std::string path = folder + "/" + entry->d_name;
      // Skips entries that cannot be examined, such as a link whose target is gone.
      if (!Exists(path, &info)) continue;
      search.entries.push_back(
          {name, AttributesOf(fs, path, info),
           S_ISDIR(info.st_mode) ? 0ull : static_cast<unsigned long long>(info.st_size)});
    }
    ::closedir(dir);
  }
  // No match is a failure and makes no handle, so there is nothing to close.
  if (search.entries.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  // readdir gives no fixed order; sorting makes the results independent of the host.
  std::sort(search.entries.begin(), search.entries.end(),
            [](const Found& a, const Found& b) { return cp::CompareNoCase(a.name, b.name) < 0; });
  first = search.entries.front();
  // Entry 0 has just been handed out, so FindNext goes on from entry 1.
  search.next = 1;
  return NewHandle(fs, std::move(search));
}

bool FindNext(HANDLE handle, Found& found) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  Search* search = Lookup<Search>(fs, handle);
  if (!search) return FailBool(ERROR_INVALID_HANDLE);
  // Running out of entries does not end the search; its handle stays in the table until FindClose.
  if (search->next >= search->entries.size()) return FailBool(ERROR_NO_MORE_FILES);
  found = search->entries[search->next++];
  return true;
}

template <class Data, class Convert>
void FillAs(const Found& found, Data* data, Convert&& convert) {
  // Zeroing first also provides the terminator, since at most MAX_PATH - 1 units of the name are
  // copied below; a longer name is cut. Fields not set here, such as the times, stay zero.
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = found.attributes;
  // The 64-bit size is split in two: 5368709120 bytes (0x140000000) give low 0x40000000 and high
  // 1.
  data->nFileSizeLow = static_cast<DWORD>(found.size & 0xFFFFFFFFu);
  data->nFileSizeHigh = static_cast<DWORD>(found.size >> 32);
  auto name = convert(found.name);
  const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::copy_n(name.begin(), length, data->cFileName);
}

std::string Ansi(const std::u16string& name) {
  return cp::WideToAnsi(name);
}
std::u16string Wide(const std::u16string& name) {
  return name;
}

std::u16string FromAnsi(LPCSTR text) {
  return cp::AnsiToWide(text ? text : "");
}
// A null name becomes an empty one, which ResolveLocked turns down, so callers without a null test
// of their own fail in the normal way.
std::u16string FromWide(LPCWSTR text) {
  return text ? std::u16string(text) : std::u16string();
}

DWORD AttributesW(std::u16string_view name) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  const std::string path = ResolveLocked(name);
  struct stat info;
  if (path.empty() || !Exists(path, &info)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(fs, path, info);
}

BOOL SetAttributesW(std::u16string_view name, DWORD attributes) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  const std::string path = ResolveLocked(name);
  struct stat info;
  if (path.empty() || !Exists(path, &info)) return FailBool(ERROR_FILE_NOT_FOUND);
  // The folder bit follows what is on the host, not the caller: DIRECTORY | HIDDEN on a file is
  // stored as HIDDEN alone.
  DWORD kept = attributes & ~FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISDIR(info.st_mode)) kept |= FILE_ATTRIBUTE_DIRECTORY;
  // With no bits left, NORMAL is stored so that a later query does not answer 0.
  if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
  fs.attributes[path] = kept;
  return TRUE;
}

BOOL MakeFolderW(std::u16string_view name) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  const std::string path = ResolveLocked(name);
  if (path.empty()) return FailBool(ERROR_PATH_NOT_FOUND);
  if (Exists(path)) return FailBool(ERROR_ALREADY_EXISTS);
  // Makes one level only: the parent must exist already, unlike with MakeFolders.
  if (!Exists(path.substr(0, path.rfind('/')))) return FailBool(ERROR_PATH_NOT_FOUND);
  if (::mkdir(path.c_str(), 0777) != 0) return FailBool(ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL DeleteW(std::u16string_view name) {
  FileSystem& fs = Fs();
  std::lock_guard lock(fs.mutex);
  const std::string path = ResolveLocked(name);
  struct stat info;
  if (path.empty() || !Exists(path, &info)) return FailBool(ERROR_FILE_NOT_FOUND);
  if (S_ISDIR(info.st_mode)) return FailBool(ERROR_ACCESS_DENIED);
  // Every open handle on the file must have been opened with FILE_SHARE_DELETE. The name then goes
  // at once, while those descriptors keep working on the unlinked file.
  for (const auto& [value, entry] : fs.handles) {
    const auto* held = std::get_if<OpenFile>(&entry);
    if (held && held->path == path && !(held->share & FILE_SHARE_DELETE))
      return FailBool(ERROR_SHARING_VIOLATION);
  }
  if (::unlink(path.c_str()) != 0) return FailBool(ERROR_ACCESS_DENIED);
  // Otherwise a later file of the same name would inherit these attributes.
  fs.attributes.erase(path);
  return TRUE;
}

}  // namespace

WINSIM_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
  // The fault test comes before the arguments are looked at, and on that path the last error is
  // not set here.
  if (winsim::faults::Files("CreateFileA")) return INVALID_HANDLE_VALUE;
  if (!lpFileName) return Fail(ERROR_INVALID_PARAMETER);
  return OpenFileW(FromAnsi(lpFileName), dwDesiredAccess, dwShareMode, dwCreationDisposition,
                   dwFlagsAndAttributes);
}

WINSIM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
  if (winsim::faults::Files("CreateFileW")) return INVALID_HANDLE_VALUE;
  if (!lpFileName) return Fail(ERROR_INVALID_PARAMETER);
  return OpenFileW(FromWide(lpFileName), dwDesiredAccess, dwShareMode, dwCreationDisposition,
                   dwFlagsAndAttributes);
}

namespace {

// Moves bytes through an open file in steps of `step(fd, done)`, which answers what it moved, 0 at the
// end of the file, or less on failure.
template <class Step>
BOOL Transfer(HANDLE handle, const void* buffer, DWORD size, LPDWORD moved, DWORD access, Step&& step) {
  // Held for the whole transfer, so another thread cannot close the descriptor between steps.
  std::lock_guard lock(Fs().mutex);
  OpenFile* file = Lookup<OpenFile>(Fs(), handle);
  // Cleared before the tests, so each failure reports 0 bytes, even one after some steps have
  // moved data.
  if (moved) *moved = 0;
  if (!file) return FailBool(ERROR_INVALID_HANDLE);
  if (!(file->access & access)) return FailBool(ERROR_ACCESS_DENIED);
  if (!buffer && size) return FailBool(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  // One step may move less than asked, so it repeats. Reading 100 bytes with 30 left moves 30,
  // then gets 0 and stops: the call succeeds with 30 moved, and a read at the end succeeds with 0.
  while (done < size) {
    const ssize_t n = step(file->fd, done);
    if (n < 0) return FailBool(ERROR_ACCESS_DENIED);
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (moved) *moved = done;
  return TRUE;
}

}  // namespace

WINSIM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  if (winsim::faults::Files("ReadFile")) return Emptied(lpNumberOfBytesRead);
  return Transfer(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, GENERIC_READ,
                  [&](int fd, DWORD done) {
                    return ::read(fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done);
                  });
}

WINSIM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  if (winsim::faults::Files("WriteFile")) return Emptied(lpNumberOfBytesWritten);
  return Transfer(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, GENERIC_WRITE,
                  [&](int fd, DWORD done) -> ssize_t {
                    const ssize_t n =
                        ::write(fd, static_cast<const char*>(lpBuffer) + done, nNumberOfBytesToWrite - done);
                    return n == 0 ? -1 : n;  // a write that moves nothing is a failure, not an end
                  });
}

WINSIM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  if (winsim::faults::Files("GetFileSize")) return INVALID_FILE_SIZE;
  std::lock_guard lock(Fs().mutex);
  OpenFile* file = Lookup<OpenFile>(Fs(), hFile);
  struct stat info;
  if (!file || ::fstat(file->fd, &info) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<unsigned long long>(info.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // Cleared because a low half of 0xFFFFFFFF is a valid size that equals INVALID_FILE_SIZE; the
  // last error is what tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

WINSIM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                                       DWORD dwMoveMethod) {
  if (winsim::faults::Files("SetFilePointer")) return INVALID_SET_FILE_POINTER;
  std::lock_guard lock(Fs().mutex);
  OpenFile* file = Lookup<OpenFile>(Fs(), hFile);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // Without the high part the distance is the signed 32-bit one; with it, the two halves of 64 bits.
  long long distance = lDistanceToMove;
  // The low half is made unsigned first so that its sign does not spread into the high half: low
  // -1 with high 0 is 4294967295, and only with high -1 is it -1.
  if (lpDistanceToMoveHigh)
    distance = static_cast<long long>(
        (static_cast<unsigned long long>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
        static_cast<DWORD>(lDistanceToMove));
  const int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                     : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                     : dwMoveMethod == FILE_END     ? SEEK_END
                                                    : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t base = whence == SEEK_SET ? 0 : ::lseek(file->fd, 0, whence);
  // Refuses a target before the start of the file: from base 100, a distance of -100 lands on 0
  // and -101 fails. Moving past the end is not refused here.
  if (base < 0 || (distance < 0 && -distance > static_cast<long long>(base))) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t position = ::lseek(file->fd, static_cast<off_t>(base + distance), SEEK_SET);
  if (position < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const auto value = static_cast<unsigned long long>(position);
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(value >> 32);
  // As with sizes, a low half equal to INVALID_SET_FILE_POINTER can be a real position, so success
  // must clear the last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value & 0xFFFFFFFFu);
}

WINSIM_API BOOL WINAPI CloseHandle(HANDLE hObject) {
  const bool injected = winsim::faults::Files("CloseHandle") != 0;  // the file is closed all the same
  std::lock_guard lock(Fs().mutex);
  auto it = Fs().handles.find(reinterpret_cast<std::uintptr_t>(hObject));
  // Search handles are turned away here; they end through FindClose.
  if (it == Fs().handles.end() || !std::holds_alternative<OpenFile>(it->second))
    return FailBool(ERROR_INVALID_HANDLE);
  ::close(std::get<OpenFile>(it->second).fd);
  Fs().handles.erase(it);
  return !injected;
}

WINSIM_API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  if (winsim::faults::Files("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
  return AttributesW(FromAnsi(lpFileName));
}
WINSIM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  if (winsim::faults::Files("GetFileAttributesW")) return INVALID_FILE_ATTRIBUTES;
  return AttributesW(FromWide(lpFileName));
}
WINSIM_API BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  if (winsim::faults::Files("SetFileAttributesA")) return FALSE;
  return SetAttributesW(FromAnsi(lpFileName), dwFileAttributes);
}
WINSIM_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  if (winsim::faults::Files("SetFileAttributesW")) return FALSE;
  return SetAttributesW(FromWide(lpFileName), dwFileAttributes);
}
WINSIM_API BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (winsim::faults::Files("CreateDirectoryA")) return FALSE;
  return MakeFolderW(FromAnsi(lpPathName));
}
WINSIM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (winsim::faults::Files("CreateDirectoryW")) return FALSE;
  return MakeFolderW(FromWide(lpPathName));
}
WINSIM_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (winsim::faults::Files("DeleteFileA")) return FALSE;
  return DeleteW(FromAnsi(lpFileName));
}
WINSIM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  if (winsim::faults::Files("DeleteFileW")) return FALSE;
  return DeleteW(FromWide(lpFileName));
}

namespace {

void Fill(const Found& found, WIN32_FIND_DATAA* data) {
  FillAs(found, data, Ansi);
}
void Fill(const Found& found, WIN32_FIND_DATAW* data) {
  FillAs(found, data, Wide);
}

template <class Data>
HANDLE FindFirstInto(std::u16string_view pattern, Data* data) {
  // Tested before the search starts, since a handle made without a place for the first result
  // would be left open.
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  Found first;
  HANDLE handle = FindFirst(pattern, first);
  if (handle != INVALID_HANDLE_VALUE) Fill(first, data);
  return handle;
}

template <class Data>
BOOL FindNextInto(HANDLE search, Data* data) {
  Found found;
  // Tested before FindNext, so a bad call does not use up an entry.
  if (!data) return FailBool(ERROR_INVALID_PARAMETER);
  if (!FindNext(search, found)) return FALSE;
  Fill(found, data);
  return TRUE;
}

}  // namespace

WINSIM_API HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (winsim::faults::Files("FindFirstFileA")) return INVALID_HANDLE_VALUE;
  return lpFileName ? FindFirstInto(FromAnsi(lpFileName), lpFindFileData) : Fail(ERROR_INVALID_PARAMETER);
}
WINSIM_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (winsim::faults::Files("FindFirstFileW")) return INVALID_HANDLE_VALUE;
  return lpFileName ? FindFirstInto(FromWide(lpFileName), lpFindFileData) : Fail(ERROR_INVALID_PARAMETER);
}
WINSIM_API BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  if (winsim::faults::Files("FindNextFileA")) return FALSE;
  return FindNextInto(hFindFile, lpFindFileData);
}
WINSIM_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  if (winsim::faults::Files("FindNextFileW")) return FALSE;
  return FindNextInto(hFindFile, lpFindFileData);
}

WINSIM_API BOOL WINAPI FindClose(HANDLE hFindFile) {
  const bool injected = winsim::faults::Files("FindClose") != 0;  // the search ends all the same
  std::lock_guard lock(Fs().mutex);
  auto it = Fs().handles.find(reinterpret_cast<std::uintptr_t>(hFindFile));
  if (it == Fs().handles.end() || !std::holds_alternative<Search>(it->second))
    return FailBool(ERROR_INVALID_HANDLE);
  // Only the stored list goes away: the host folder was already closed when FindFirst finished
  // reading it.
  Fs().handles.erase(it);
  return !injected;
}
