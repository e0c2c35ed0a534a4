// winsim: the version resource a build stamps into a library or executable on this system (qp_stamp_version),
// laid out as a Windows VS_VERSIONINFO root block behind a tag that GetFileVersionInfo looks for in the file.
#pragma once

#include <cstddef>

#include "winsim/verinfo.h"

namespace winsim {

struct VersionStamp {
  char tag[16];
  // The VS_VERSIONINFO block: its length, the length of its value, its type (binary) and key.
  WORD length;
  WORD valueLength;
  WORD type;
  char16_t key[16];
  WORD padding;
  VS_FIXEDFILEINFO value;
};
static_assert(offsetof(VersionStamp, value) - offsetof(VersionStamp, length) == 40);

// The stamp of file version a.b.c.d.
constexpr VersionStamp MakeVersionStamp(WORD a, WORD b, WORD c, WORD d) {
  return VersionStamp{
      {'w', 'i', 'n', 's', 'i', 'm', ' ', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 0, 1},
      sizeof(VersionStamp) - sizeof(VersionStamp::tag),
      sizeof(VS_FIXEDFILEINFO),
      0,
      u"VS_VERSION_INFO",
      0,
      {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, DWORD(a) << 16 | b, DWORD(c) << 16 | d, DWORD(a) << 16 | b,
       DWORD(c) << 16 | d, 0x3F, 0, 0x00040004 /* VOS_NT_WINDOWS32 */, 2 /* VFT_DLL */, 0, 0, 0}};
}

}  // namespace winsim
