// winsim: version resources (GetFileVersionInfoSize, GetFileVersionInfo, VerQueryValue) read from the stamp
// a build put into the file.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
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

// The version block of the file, or nothing (with the last error set).
std::optional<std::string> ReadBlock(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  std::ifstream file(FileOf(path), std::ios::binary);
  if (!file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // The tag is put together here so that this library never holds it in one piece.
  std::string tag = "winsim ";
  tag += "VERSION";
  tag += '\0';
  tag += '\1';
  // The file is scanned a piece at a time: a library built with the sanitizers is tens of megabytes, and
  // the stamp can be anywhere. What may begin a stamp at a piece's end is kept for the next.
  constexpr size_t kPiece = size_t{1} << 20;
  std::string piece(kPiece, '\0');
  std::string window;
  while (file.read(piece.data(), static_cast<std::streamsize>(kPiece)) || file.gcount() > 0) {
    window.append(piece.data(), static_cast<size_t>(file.gcount()));
    for (size_t at = window.find(tag); at != std::string::npos; at = window.find(tag, at + 1)) {
      winsim::VersionStamp stamp;
      if (window.size() - at < sizeof stamp) break;  // completed by the next piece
      std::memcpy(&stamp, window.data() + at, sizeof stamp);
      if (stamp.value.dwSignature == VS_FFI_SIGNATURE && stamp.length == kBlockSize)
        return window.substr(at + offsetof(winsim::VersionStamp, length), kBlockSize);
    }
    window.erase(0, window.size() - std::min(window.size(), sizeof(winsim::VersionStamp) - 1));
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return std::nullopt;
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
