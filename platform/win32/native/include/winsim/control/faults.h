// winsim test control: the program's registry and file calls counted, and one of them made to fail.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "winsim/types.h"

namespace winsim::control {

// Registry: every Reg* function. Files: CreateFile, ReadFile, WriteFile, GetFileSize, SetFilePointer,
// CloseHandle, FindFirstFile, FindNextFile, FindClose, Get/SetFileAttributes, CreateDirectory, DeleteFile,
// GetShortPathName, SHGetFolderPath, GetFileVersionInfo(Size). Only the program's calls count: the
// registry's backing file and the loader do not go through these functions.
enum class CallKind { Registry, Files };

// Calls of the kind made since the last Reset() or ClearCallCounts().
WINSIM_EXPORT std::size_t CallCount(CallKind kind);
WINSIM_EXPORT void ClearCallCounts();

// While on, the name of every call ("RegOpenKeyExA", "CreateFileW") is kept in order, per kind.
WINSIM_EXPORT void RecordCallNames(bool on);
WINSIM_EXPORT std::vector<std::string> CallNames(CallKind kind);

// The n-th call of the kind from now (1: the next one) fails once with `error` instead of doing anything
// (0: ERROR_ACCESS_DENIED). A registry call returns it; a file call returns its failure value
// (INVALID_HANDLE_VALUE, FALSE, INVALID_FILE_ATTRIBUTES, 0, or HRESULT_FROM_WIN32 for SHGetFolderPath)
// with `error` as the last error. Its out arguments are emptied; a closing call still closes, since the
// caller cannot try again. n == 0 disarms the kind.
WINSIM_EXPORT void FailCall(CallKind kind, std::size_t n, DWORD error = 0);
// Calls failed that way since the last Reset().
WINSIM_EXPORT std::size_t InjectedCallFailures();

// Open registry key handles (the predefined roots excepted), for leak checks.
WINSIM_EXPORT std::size_t OpenRegistryKeyCount();

// Reset() disarms both kinds, stops recording and clears the counts and names.

}  // namespace winsim::control
