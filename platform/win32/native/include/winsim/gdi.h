// GDI bitmaps (gdi32 subset): memory bitmaps made from 32-bit pixels, their size and pixels read back,
// and their deletion.
#pragma once

#include <cstddef>

#include "winsim/types.h"

typedef HANDLE HGDIOBJ;

#define OBJ_BITMAP 7

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP;

// Only 1 plane of 32 bits per pixel is kept (rows top-down, blue, green, red, unused); other formats give
// nullptr. bits may be nullptr (all black).
WINSIM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                       const void* bits);
// A bitmap's BITMAP (bmBits is nullptr); 0 for an unknown handle or too small a buffer.
WINSIM_API int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID out);
// Copies up to `bytes` bytes of the bitmap's pixels; returns the number copied, 0 for an unknown handle.
WINSIM_API LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG bytes, LPVOID bits);
WINSIM_API BOOL WINAPI DeleteObject(HGDIOBJ object);

namespace winsim::control {
// Bitmaps made and not yet deleted.
WINSIM_EXPORT size_t LiveBitmapCount();
}  // namespace winsim::control
