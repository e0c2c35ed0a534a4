// winsim: memory bitmaps of 32-bit pixels behind GDI handles (what picture objects are made from).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "winsim/control.h"
#include "winsim/gdi.h"

namespace {

// Keeps bitmaps in memory and hands out small numbers as their handles. CreateBitmap copies the
// caller's pixels into a table guarded by a mutex, GetObjectW and GetBitmapBits look the handle up
// and copy data out, and DeleteObject or a reset frees the entry. An unknown handle yields 0 or
// FALSE.
struct Bitmap {
  LONG width = 0;
  LONG height = 0;
  std::vector<unsigned char> bits;  // rows top-down, 4 bytes a pixel
};

// Handles are small numbers: a picture object hands them out as 32-bit OLE_HANDLEs.
struct BitmapTable {
  std::mutex mutex;
  std::map<HBITMAP, std::unique_ptr<Bitmap>> bitmaps;
  uintptr_t next = 0x10000;
};

BitmapTable& Table() {
  static auto* table = new BitmapTable;
  return *table;
}

[[maybe_unused]] const bool registered = (winsim::control::AddResetHandler([] {
                                            std::lock_guard lock(Table().mutex);
                                            // `next` is not set back, so numbering goes on after a
                                            // reset.
                                            Table().bitmaps.clear();
                                          }),
                                          true);

}  // namespace

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Only one plane of 32-bit pixels is supported, with sides from 1 to 32768.
  if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 32 || width > 32768 || height > 32768)
    return nullptr;
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  // Widened before multiplying: at the largest size the product is 4294967296 bytes, too much for
  // 32 bits. The zeros remain when `bits` is null.
  bitmap->bits.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  if (bits) std::memcpy(bitmap->bits.data(), bits, bitmap->bits.size());
  std::lock_guard lock(Table().mutex);
  auto handle = reinterpret_cast<HBITMAP>(Table().next);
  // Wraps before the value could pass the positive 32-bit range.
  Table().next = Table().next >= 0x7FFFFFF0 ? 0x10000 : Table().next + 4;
  Table().bitmaps[handle] = std::move(bitmap);
  return handle;
}

int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  std::lock_guard lock(Table().mutex);
  auto it = Table().bitmaps.find(static_cast<HBITMAP>(object));
  if (it == Table().bitmaps.end() || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP result{};
  result.bmWidth = it->second->width;
  result.bmHeight = it->second->height;
  // Rows have no padding: 10 pixels take 40 bytes.
  result.bmWidthBytes = it->second->width * 4;
  result.bmPlanes = 1;
  result.bmBitsPixel = 32;
  std::memcpy(out, &result, sizeof result);
  return sizeof result;
}

LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG bytes, LPVOID bits) {
  std::lock_guard lock(Table().mutex);
  auto it = Table().bitmaps.find(bitmap);
  if (it == Table().bitmaps.end() || !bits || bytes <= 0) return 0;
  // A short buffer gets the first bytes only, and a long one is filled just as far as the pixels
  // go.
  const size_t n = std::min(static_cast<size_t>(bytes), it->second->bits.size());
  std::memcpy(bits, it->second->bits.data(), n);
  return static_cast<LONG>(n);
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(Table().mutex);
  return Table().bitmaps.erase(static_cast<HBITMAP>(object)) ? TRUE : FALSE;
}

namespace winsim::control {
size_t LiveBitmapCount() {
  std::lock_guard lock(Table().mutex);
  return Table().bitmaps.size();
}
}  // namespace winsim::control
