// winsim: the registry's backing file: its lock, reading what another process changed, appending changes.
#include "registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace winsim::reg {
namespace {

constexpr size_t kEndingBytes = 64;
// A file smaller than this is rewritten whole at every change: cheap, and the file stays compact.
constexpr off_t kRewriteBelow = 4 * 1024;

// Fills `out` with exactly the bytes from `from` up to `to`. Reaching the end of the file early
// counts as failure, and pread leaves the descriptor's own offset where it was.
bool ReadRange(int fd, off_t from, off_t to, std::string& out) {
  out.resize(static_cast<size_t>(to - from));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, from + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

size_t CountLines(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The min keeps the start from wrapping below zero: a 10-byte text is returned whole, a 100-byte
// one from offset 36.
std::string LastBytes(std::string_view text) {
  return std::string(text.substr(text.size() - std::min(text.size(), kEndingBytes)));
}

}  // namespace

// The source is left with -1, so its destructor returns at once and the descriptor is closed only
// once.
RegistryFile::Lock::Lock(Lock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), removeIfEmpty_(std::move(other.removeIfEmpty_)) {}

RegistryFile::Lock::~Lock() {
  if (fd_ < 0) return;
  struct stat mine, named;
  // The file is removed only if it is still empty and the path still names this same inode. This
  // happens before the close, while the lock is still held.
  if (!removeIfEmpty_.empty() && ::fstat(fd_, &mine) == 0 && mine.st_size == 0 &&
      ::stat(removeIfEmpty_.c_str(), &named) == 0 && named.st_ino == mine.st_ino &&
      named.st_dev == mine.st_dev)
    ::unlink(removeIfEmpty_.c_str());
  ::close(fd_);  // closing releases the lock
}

void RegistryFile::Bind(std::string path) {
  path_ = std::move(path);
  // Forces a full read at the next Refresh, because LoadAppended also declines when nothing is
  // loaded.
  loaded_ = false;
  error_.reset();
}

RegistryFile::Lock RegistryFile::LockForChange() const {
  Lock lock;
  if (path_.empty()) return lock;
  for (;;) {
    bool created = false;
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL tells whether this call made the file. If another process creates it between the
      // two opens, EEXIST sends the loop back to open that one.
      fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    if (fd < 0) return lock;  // the write that follows reports why
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The file may have been replaced (compacted) or removed while this process waited: lock the one named
    // now.
    struct stat mine, named;
    // Example: a process waits on inode 10 while the holder renames inode 11 over the path. The
    // lock it then gets is on a file nobody will open by name again, so it closes it and starts
    // over with 11.
    if (::fstat(fd, &mine) == 0 && ::stat(path_.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
        mine.st_dev == named.st_dev) {
      lock.fd_ = fd;
      if (created) lock.removeIfEmpty_ = path_;
      return lock;
    }
    ::close(fd);
  }
}

RegistryFile::Stamp RegistryFile::StampOf(const struct stat& st) {
  Stamp stamp;
  stamp.valid = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

RegistryFile::Stamp RegistryFile::StampOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? StampOf(st) : Stamp{};
}

std::optional<std::string> RegistryFile::Refresh(Tree& tree, const Lock* lock) {
  if (path_.empty()) return std::nullopt;
  if (lock && lock->fd() >= 0) {
    Stamp now = StampOf(lock->fd());
    // The remembered error is returned again, so a malformed file that has not changed keeps being
    // reported without being parsed anew.
    if (loaded_ && now == stamp_) return error_;
    auto error = Load(tree, lock->fd(), now);
    Hold(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));  // the locked file: the name cannot move meanwhile
    return error;
  }
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    // Loaded with an invalid stamp means the file was already found missing, so the tree needs no
    // second clearing.
    if (loaded_ && !stamp_.valid) return error_;
    tree.Clear();
    error_.reset();
    Loaded(Stamp{}, "");
    Hold(-1);
    return std::nullopt;
  }
  if (loaded_ && StampOf(st) == stamp_) return error_;
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Refresh(tree, lock);  // removed since: an empty registry
    return Refused(tree, Stamp{}, std::string("cannot be read: ") + std::strerror(errno));
  }
  // A shared lock, so that no change is read half written.
  while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  // The stamp is taken anew under the lock, since a writer may have changed the file after the
  // stat above.
  auto error = Load(tree, fd, StampOf(fd));
  ::flock(fd, LOCK_UN);
  // The descriptor stays open as the held one, which is why the lock had to be released explicitly
  // and not by closing.
  Hold(fd);
  return error;
}

std::optional<std::string> RegistryFile::Load(Tree& tree, int fd, const Stamp& now) {
  if (LoadAppended(tree, fd, now)) return std::nullopt;
  std::string text;
  if (!ReadRange(fd, 0, now.size, text))
    return Refused(tree, now, std::string("cannot be read: ") + std::strerror(errno));
  if (auto error = ParseText(text, tree)) return Refused(tree, now, *error);
  error_.reset();
  Loaded(now, text);
  // Must follow Loaded, which sets appendable_ to true. UTF-8 sections added to a file that starts
  // with the bytes FF FE would mix two encodings.
  appendable_ = text.size() < 2 || !(static_cast<unsigned char>(text[0]) == 0xFF &&
                                     static_cast<unsigned char>(text[1]) == 0xFE);  // not UTF-16
  return std::nullopt;
}

// The file grew in place and still holds what was last read where it was: only the new part is read.
bool RegistryFile::LoadAppended(Tree& tree, int fd, const Stamp& now) {
  if (!loaded_ || error_ || !stamp_.valid || !appendable_ || now.dev != stamp_.dev || now.ino != stamp_.ino ||
      now.size <= stamp_.size)
    return false;
  std::string ending, text;
  // With 1000 bytes read before and a 64-byte ending, bytes 936 to 1000 are compared first, and
  // only then is everything from 1000 on read as new.
  if (!ReadRange(fd, stamp_.size - static_cast<off_t>(ending_.size()), stamp_.size, ending) ||
      ending != ending_ || !ReadRange(fd, stamp_.size, now.size, text))
    return false;
  if (ApplyText(text, tree, lines_ + 1)) return false;  // read whole, for the whole file's error
  Grew(now, text);
  return true;
}

// The stamp is recorded even for a refused file, so Refresh can recognise it unchanged. With
// appendable_ off, a later Write replaces the file whole.
std::optional<std::string> RegistryFile::Refused(Tree& tree, const Stamp& now, std::string why) {
  tree.Clear();
  Loaded(now, "");
  appendable_ = false;
  error_ = "registry file '" + path_ + "', " + why;
  return error_;
}

void RegistryFile::Loaded(const Stamp& now, std::string_view text) {
  loaded_ = true;
  stamp_ = now;
  lines_ = CountLines(text);
  ending_ = LastBytes(text);
  compactSize_ = now.size;
  appendable_ = true;
}

// compactSize_ is left alone here, so Write can measure all growth since the last full read or
// rewrite.
void RegistryFile::Grew(const Stamp& now, std::string_view text) {
  stamp_ = now;
  lines_ += CountLines(text);
  // A short addition is joined to the old ending first: 10 new bytes after a 64-byte ending keep
  // the last 54 old bytes and the 10 new ones.
  ending_ = text.size() >= kEndingBytes ? LastBytes(text) : LastBytes(ending_ + std::string(text));
}

LONG RegistryFile::Write(const Tree& tree, const Lock& lock, std::string_view sections, bool whole) {
  if (path_.empty()) return ERROR_SUCCESS;
  // The last test compacts once the appended part exceeds the compact size: a file compact at 5000
  // bytes is still appended to at 10000, but rewritten at 10001.
  bool rewrite = whole || sections.empty() || lock.fd() < 0 || !appendable_ || !stamp_.valid ||
                 stamp_.size < kRewriteBelow || stamp_.size - compactSize_ > compactSize_;
  return rewrite ? Rewrite(tree) : Append(lock.fd(), sections);
}

LONG RegistryFile::Append(int fd, std::string_view sections) {
  // A last line without a newline is ended first, so that the new section does not run into it.
  std::string text = !ending_.empty() && ending_.back() != '\n' ? "\n" : "";
  text += sections;
  // Relies on Refresh having run under this same lock, so that stamp_.size is the true end of the
  // file.
  if (::lseek(fd, stamp_.size, SEEK_SET) < 0 || !WriteAll(fd, text)) {
    int error = errno;
    // Cuts off whatever part of the section was written; errno was saved first because this call
    // may change it.
    if (::ftruncate(fd, stamp_.size) != 0) loaded_ = false;
    return Failed(error);
  }
  // Taking the stamp after the write keeps the next Refresh from treating this process's own
  // change as a foreign one.
  Grew(StampOf(fd), text);
  return ERROR_SUCCESS;
}

LONG RegistryFile::Rewrite(const Tree& tree) {
  // The temporary file sits beside the real one, so the rename stays within one folder, and the
  // process id keeps two processes from sharing a name.
  std::string temp = path_ + ".tmp." + std::to_string(::getpid());
  std::string text = FormatTree(tree);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && WriteAll(fd, text);
  int error = errno;
  // Taken before the rename, which keeps the inode, size and modification time, so the stamp also
  // fits the file under its final name.
  Stamp now = fd >= 0 ? StampOf(fd) : Stamp{};
  if (ok && ::rename(temp.c_str(), path_.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Failed(error);
  }
  Loaded(now, text);
  // Ownership of the descriptor passes to held_, so it is not closed here.
  Hold(fd);
  return ERROR_SUCCESS;
}

void RegistryFile::Hold(int fd) {
  // Takes ownership of `fd` and closes the one held before; -1 just lets go. Passing the
  // descriptor already held must not close it.
  if (held_ >= 0 && held_ != fd) ::close(held_);
  held_ = fd;
}

LONG RegistryFile::Failed(int error) {
  std::fprintf(stderr, "winsim: cannot write the registry file '%s': %s\n", path_.c_str(),
               std::strerror(error));
  loaded_ = false;  // the change did not happen: the next call reads the file as it is
  return ERROR_CANTWRITE;
}

}  // namespace winsim::reg
