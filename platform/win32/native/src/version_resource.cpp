// winsim: version resources (GetFileVersionInfoSize, GetFileVersionInfo, VerQueryValue) read from the stamp
// a build put into the file.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "call_faults.h"
#include "winsim/control.h"
#include "winsim/kernel.h"
#include "winsim/version_stamp.h"

namespace {

constexpr size_t kBlockSize = sizeof(winsim::VersionStamp) - offsetof(winsim::VersionStamp, length);

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The process image path names the running executable; anything else is a file path of this system.
std::string FileOf(const std::string& path) {
  if (LowerAscii(path) == LowerAscii(winsim::control::ProcessImagePath())) return "/proc/self/exe";
  return path;
}

// The tag is put together here so that this library never holds it in one piece.
std::string StampTag() {
  std::string tag = "winsim ";
  tag += "VERSION";
  tag += '\0';
  tag += '\1';
  return tag;
}

// The version block of a stamp that starts at `at` of `bytes`, if one does.
std::optional<std::string> BlockAt(const std::string& bytes, size_t at) {
  winsim::VersionStamp stamp;
  if (bytes.size() < at || bytes.size() - at < sizeof stamp) return std::nullopt;
  std::memcpy(&stamp, bytes.data() + at, sizeof stamp);
  if (std::memcmp(stamp.tag, StampTag().data(), sizeof stamp.tag) != 0 ||
      stamp.value.dwSignature != VS_FFI_SIGNATURE || stamp.length != kBlockSize)
    return std::nullopt;
  return bytes.substr(at + offsetof(winsim::VersionStamp, length), kBlockSize);
}

struct Found {
  std::streamoff offset;
  std::string block;
};

// The first stamp of the file. A piece at a time: a library built with the sanitizers is tens of megabytes,
// and the stamp can be anywhere. What may begin a stamp at a piece's end is kept for the next.
std::optional<Found> Scan(std::ifstream& file) {
  const std::string tag = StampTag();
  constexpr size_t kPiece = size_t{1} << 20;
  std::string piece(kPiece, '\0');
  std::string window;
  std::streamoff windowAt = 0;
  while (file.read(piece.data(), static_cast<std::streamsize>(kPiece)) || file.gcount() > 0) {
    window.append(piece.data(), static_cast<size_t>(file.gcount()));
    for (size_t at = window.find(tag); at != std::string::npos; at = window.find(tag, at + 1)) {
      if (window.size() - at < sizeof(winsim::VersionStamp)) break;  // completed by the next piece
      if (auto block = BlockAt(window, at)) return Found{windowAt + static_cast<std::streamoff>(at), *block};
    }
    const size_t keep = std::min(window.size(), sizeof(winsim::VersionStamp) - 1);
    windowAt += static_cast<std::streamoff>(window.size() - keep);
    window.erase(0, window.size() - keep);
  }
  return std::nullopt;
}

// Where the stamp of each file was found: a program asks for its version at every start. A hit is read
// again at its offset, so a file rewritten since is never answered from memory. Kept across Reset(),
// which tests and fuzzers call per case.
struct StampOffsets {
  std::mutex lock;
  std::map<std::string, std::streamoff> of;
};
StampOffsets& Offsets() {
  static StampOffsets offsets;
  return offsets;
}
constexpr size_t kRememberedFiles = 32;

// The version block of the file, or nothing (with the last error set).
std::optional<std::string> ReadBlock(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  const std::string name = FileOf(path);
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  StampOffsets& offsets = Offsets();
  std::optional<std::streamoff> known;
  {
    std::lock_guard<std::mutex> hold(offsets.lock);
    if (auto it = offsets.of.find(name); it != offsets.of.end()) known = it->second;
  }
  if (known) {
    std::string bytes(sizeof(winsim::VersionStamp), '\0');
    if (file.seekg(*known) && file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      if (auto block = BlockAt(bytes, 0)) return block;
    file.clear();
    file.seekg(0);
  }
  std::optional<Found> found = Scan(file);
  std::lock_guard<std::mutex> hold(offsets.lock);
  if (!found) {
    offsets.of.erase(name);
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  if (offsets.of.size() >= kRememberedFiles) offsets.of.clear();
  offsets.of[name] = found->offset;
  return std::move(found->block);
}

}  // namespace

WINSIM_API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (winsim::faults::Files("GetFileVersionInfoSizeA")) return 0;
  if (lpdwHandle) *lpdwHandle = 0;
  try {
    return ReadBlock(lptstrFilename) ? static_cast<DWORD>(kBlockSize) : 0;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

WINSIM_API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (winsim::faults::Files("GetFileVersionInfoA")) return FALSE;
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    auto block = ReadBlock(lptstrFilename);
    if (!block) return FALSE;
    // Like Windows: as much of the block as fits.
    std::memcpy(lpData, block->data(), std::min<size_t>(dwLen, block->size()));
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

WINSIM_API BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
  const auto* bytes = static_cast<const unsigned char*>(pBlock);
  WORD length = 0, valueLength = 0;
  std::memcpy(&length, bytes, sizeof length);
  std::memcpy(&valueLength, bytes + sizeof length, sizeof valueLength);
  const size_t valueAt = offsetof(winsim::VersionStamp, value) - offsetof(winsim::VersionStamp, length);
  if (std::strcmp(lpSubBlock, "\\") != 0 || valueLength != sizeof(VS_FIXEDFILEINFO) ||
      length < valueAt + valueLength)
    return FALSE;
  *lplpBuffer = const_cast<unsigned char*>(bytes + valueAt);
  if (puLen) *puLen = valueLength;
  return TRUE;
}
