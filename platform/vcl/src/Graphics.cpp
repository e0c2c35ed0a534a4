// TBitmap: pixels, change notification, copying and the Windows bitmap file format.
#include "vcl/Graphics.h"

#include "vcl/Streaming.h"

namespace vcl {

// Keeps a bitmap as one vector of COLORREF values, row by row from the top, so pixel (x, y) is at
// y * width_ + x. The methods that alter it set pixels_, width_ and height_ together and then call
// Changed, so a handler sees a consistent bitmap. SaveToBmp and LoadFromBmp convert to and from
// the bitmap file format, and DefineProperties stores that file in a form behind a length.
void TBitmap::SetSize(int width, int height) {
  width = width < 0 ? 0 : width;
  height = height < 0 ? 0 : height;
  if (width == width_ && height == height_) return;
  std::vector<COLORREF> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Keeps the part that both sizes share, from the top left corner; new pixels stay 0, which is
  // black.
  for (int y = 0; y < height && y < height_; ++y)
    for (int x = 0; x < width && x < width_; ++x)
      pixels[static_cast<size_t>(y) * width + x] = pixels_[static_cast<size_t>(y) * width_ + x];
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  Changed();
}

COLORREF TBitmap::Pixels(int x, int y) const noexcept {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Drops the top byte, so only the three colour bytes are stored.
  pixels_[static_cast<size_t>(y) * width_ + x] = color & 0x00FFFFFF;
  // The handler runs for each pixel set, which matters in loops.
  Changed();
}

void TBitmap::Assign(const TPersistent* source) {
  if (!source) {
    pixels_.clear();
    width_ = height_ = 0;
    Changed();
    return;
  }
  auto* other = dynamic_cast<const TBitmap*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  pixels_ = other->pixels_;
  width_ = other->width_;
  height_ = other->height_;
  Changed();
}

// Moves the picture into a new Windows bitmap that the caller must delete. The pixels are cleared
// only once the handle exists, so a failure leaves the bitmap as it was.
HBITMAP TBitmap::ReleaseHandle() {
  if (Empty()) return nullptr;
  std::vector<uint8_t> bits;
  bits.reserve(pixels_.size() * 4);
  for (COLORREF c : pixels_) {
    bits.push_back(static_cast<uint8_t>(c >> 16));  // blue
    bits.push_back(static_cast<uint8_t>(c >> 8));   // green
    bits.push_back(static_cast<uint8_t>(c));        // red
    bits.push_back(0);
  }
  HBITMAP handle = CreateBitmap(width_, height_, 1, 32, bits.data());
  if (!handle) return nullptr;
  pixels_.clear();
  width_ = height_ = 0;
  Changed();
  return handle;
}

void TBitmap::Changed() {
  if (onChange_.Assigned()) onChange_(this);
}

namespace {
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before the shift, as a byte of 0x80 or more would not fit a signed int.
  // Callers check that four bytes are there.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}
}  // namespace

std::vector<uint8_t> TBitmap::SaveToBmp() const {
  // Rows in the file are padded to a multiple of four bytes: 5 pixels take 15 bytes and become 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(width_) * 3 + 3) & ~3U;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height_);
  std::vector<uint8_t> b;
  b.reserve(54 + imageBytes);
  b.push_back('B');
  b.push_back('M');
  // The pixels start after 54 bytes: 14 of file header and 40 of info header.
  Put32(b, 54 + imageBytes);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);  // BITMAPINFOHEADER
  Put32(b, static_cast<uint32_t>(width_));
  Put32(b, static_cast<uint32_t>(height_));
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);  // BI_RGB
  Put32(b, imageBytes);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  // A positive height in the header means that the bottom row comes first.
  for (int y = height_ - 1; y >= 0; --y) {
    for (int x = 0; x < width_; ++x) {
      const COLORREF c = pixels_[static_cast<size_t>(y) * width_ + x];
      b.push_back(static_cast<uint8_t>(c >> 16));  // blue
      b.push_back(static_cast<uint8_t>(c >> 8));   // green
      b.push_back(static_cast<uint8_t>(c));        // red
    }
    for (uint32_t pad = static_cast<uint32_t>(width_) * 3; pad < rowBytes; ++pad) b.push_back(0);
  }
  return b;
}

void TBitmap::LoadFromBmp(const std::vector<uint8_t>& data) {
  // The size test must come first, because the reads after it reach into the 54 header bytes.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M' || Get32(data, 14) < 40)
    throw EInvalidGraphic("Bitmap image is not valid");
  const uint32_t offset = Get32(data, 10);
  const auto width = static_cast<int32_t>(Get32(data, 18));
  const auto rawHeight = static_cast<int32_t>(Get32(data, 22));
  const uint32_t bits = Get16(data, 28);
  const uint32_t compression = Get32(data, 30);
  // These limits also keep the arithmetic below in range: negating the height cannot overflow, and
  // a row is at most 131072 bytes.
  if ((bits != 24 && bits != 32) || compression != 0 || width < 0 || width > 32768 || rawHeight < -32768 ||
      rawHeight > 32768)
    throw EInvalidGraphic("Bitmap image is not valid");
  const bool bottomUp = rawHeight > 0;
  const int height = bottomUp ? rawHeight : -rawHeight;
  const uint32_t bytesPerPixel = bits / 8;
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * bytesPerPixel + 3) & ~3U;
  // The offset is tested first so that the subtraction cannot wrap. The product needs 64 bits:
  // 131072 * 32768 is 2^32, which would become 0 in 32.
  if (offset > data.size() ||
      static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) > data.size() - offset)
    throw EInvalidGraphic("Bitmap image is not valid");
  // Filled apart from pixels_, so the old picture stays until the new one is complete.
  std::vector<COLORREF> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    // With three rows stored bottom up, row 0 of the file goes to y = 2.
    const int y = bottomUp ? height - 1 - row : row;
    const size_t at = offset + static_cast<size_t>(row) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const size_t p = at + static_cast<size_t>(x) * bytesPerPixel;
      pixels[static_cast<size_t>(y) * width + x] = RGB(data[p + 2], data[p + 1], data[p]);
    }
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  Changed();
}

void TBitmap::DefineProperties(TFiler& filer) {
  // The data is the file's length in four bytes, low byte first, then the file. A 2 by 2 bitmap
  // has rows of 8 bytes and a file of 54 + 16 = 70, so 74 bytes are stored. Reading demands that
  // the length matches exactly.
  filer.DefineBinaryProperty(
      "Data",
      [this](const std::vector<uint8_t>& data) {
        if (data.size() < 4 || Get32(data, 0) != data.size() - 4)
          throw EInvalidGraphic("Bitmap image is not valid");
        LoadFromBmp(std::vector<uint8_t>(data.begin() + 4, data.end()));
      },
      [this]() {
        std::vector<uint8_t> file = SaveToBmp();
        std::vector<uint8_t> data;
        Put32(data, static_cast<uint32_t>(file.size()));
        data.insert(data.end(), file.begin(), file.end());
        return data;
      },
      !Empty());
}

}  // namespace vcl
