// TImageList: a component holding images of one size, added from bitmaps and taken out as bitmaps.
#pragma once

#include <memory>
#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

class TImageList : public TComponent {
  VCL_CLASS(TImageList, TComponent)
 public:
  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  // Changing the size drops every image (as the Windows image list does).
  void SetWidth(int width);
  void SetHeight(int height);
  int Count() const noexcept { return static_cast<int>(images_.size()); }

  // Adds as many images as the bitmap is wide (at least one), each Width x Height, cut from the left;
  // returns the index of the first. The mask is accepted for compatibility and not used.
  int Add(const TBitmap& image, const TBitmap* mask = nullptr);
  // Sizes `image` to Width x Height and copies image `index` into it; false (image untouched) when the
  // index is out of range.
  bool GetBitmap(int index, TBitmap& image) const;
  void Delete(int index);  // EListError out of range
  void Clear();

  void DefineProperties(TFiler& filer) override;  // Bitmap: the images
  static void DescribeClass(TClassBuilder<TImageList>& c);

 private:
  int width_ = 16;
  int height_ = 16;
  std::vector<std::unique_ptr<TBitmap>> images_;
};

}  // namespace vcl
