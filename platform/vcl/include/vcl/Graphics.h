// TBitmap: a picture of COLORREF pixels (red in the low byte) with change notification.
#pragma once

#include <cstdint>
#include <vector>

#include <winapi.h>

#include "vcl/Classes.h"

namespace vcl {

// The colour that Pixels gives outside the picture (what GetPixel answers there).
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

class TBitmap : public TPersistent {
  VCL_CLASS(TBitmap, TPersistent)
 public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  // Keeps the pixels that still fit; new pixels are black. Negative sizes count as 0.
  void SetSize(int width, int height);
  bool Empty() const noexcept { return width_ == 0 || height_ == 0; }

  COLORREF Pixels(int x, int y) const noexcept;                           // kInvalidColor outside
  void SetPixel(int x, int y, COLORREF color);                            // ignored outside
  const std::vector<COLORREF>& Scan() const noexcept { return pixels_; }  // row by row from the top

  // Fired with the bitmap as Sender after every change (size, pixels, Assign, loading).
  const TNotifyEvent& OnChange() const noexcept { return onChange_; }
  void SetOnChange(const TNotifyEvent& e) { onChange_ = e; }

  // Gives the pixels away as a GDI bitmap of 32 bits per pixel, which the caller deletes (DeleteObject);
  // the bitmap is empty afterwards. nullptr for an empty bitmap, or when GDI refuses one.
  HBITMAP ReleaseHandle();

  // Copies another bitmap's pixels (null empties this one).
  void Assign(const TPersistent* source) override;

  // A Windows bitmap file (24 bits per pixel, bottom-up rows); LoadFromBmp also reads 32-bit files and
  // raises EInvalidGraphic on anything else.
  std::vector<uint8_t> SaveToBmp() const;
  void LoadFromBmp(const std::vector<uint8_t>& data);

  // Stored as Data: the file's size (4 bytes, little-endian) followed by the file; only when not empty.
  void DefineProperties(TFiler& filer) override;

 protected:
  virtual void Changed();

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<COLORREF> pixels_;
  TNotifyEvent onChange_;
};

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vcl
