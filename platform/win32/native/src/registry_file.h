// winsim internal: the registry's backing file, shared by processes: its lock, reading what changed, and
// writing a change by appending it (compacting the file now and then).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "registry_store.h"

namespace winsim::reg {

class RegistryFile {
 public:
  // An exclusive lock on the file itself (not its folder), held from the read before a change to the write
  // after it. Without a file, or when the file cannot be opened, it holds nothing.
  class Lock {
   public:
    Lock() = default;
    Lock(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();
    int fd() const { return fd_; }

   private:
    friend class RegistryFile;
    int fd_ = -1;
    std::string removeIfEmpty_;  // the file this lock created, removed again when nothing was written
  };

  RegistryFile() = default;
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;
  ~RegistryFile() { Hold(-1); }

  void Bind(std::string path);
  const std::string& Path() const { return path_; }

  Lock LockForChange() const;

  // Brings `tree` up to date with the file: nothing when the file is as it was last read or written, the
  // appended sections when it only grew, else the whole file (a missing file is an empty registry).
  // `lock` is the held lock, or null for a read under a shared lock. Answers "registry file 'F', line N:
  // reason" when the file is malformed; the tree is then empty.
  std::optional<std::string> Refresh(Tree& tree, const Lock* lock);

  // Records a change: `sections` appended, or with `whole` (or when the appended part has outgrown the
  // compact form) the whole tree written to a temporary file renamed over the file. Each write has returned
  // to the kernel before this answers, so a process killed right after loses nothing it was told was done.
  LONG Write(const Tree& tree, const Lock& lock, std::string_view sections, bool whole);

  // The next Refresh reads the whole file again.
  void Forget() { loaded_ = false; }

 private:
  struct Stamp {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const struct stat& st);
  static Stamp StampOf(int fd);
  std::optional<std::string> Load(Tree& tree, int fd, const Stamp& now);
  bool LoadAppended(Tree& tree, int fd, const Stamp& now);
  std::optional<std::string> Refused(Tree& tree, const Stamp& now, std::string why);
  void Loaded(const Stamp& now, std::string_view text);
  void Grew(const Stamp& now, std::string_view text);
  LONG Rewrite(const Tree& tree);
  LONG Append(int fd, std::string_view sections);
  LONG Failed(int error);
  void Hold(int fd);

  std::string path_;
  bool loaded_ = false;
  Stamp stamp_;
  size_t lines_ = 0;                  // newlines in the part read or written
  std::string ending_;                // its last bytes, to tell an appended file from a rewritten one
  bool appendable_ = false;           // UTF-8 text of our own form, so that sections can be added at its end
  off_t compactSize_ = 0;             // the size when the file was last read whole or rewritten
  std::optional<std::string> error_;  // why the file as it stands cannot be used
  // The file last read or written, kept open so that its inode number cannot pass to another file: a stamp
  // that matches is then this very file.
  int held_ = -1;
};

}  // namespace winsim::reg
