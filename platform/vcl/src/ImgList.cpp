// TImageList: images of one size in a component; stored as Bitmap (each image's bitmap file in turn).
#include "vcl/ImgList.h"

#include "vcl/Streaming.h"

namespace vcl {

// Keeps a list of separate bitmaps that all have the size width_ by height_. Add cuts a wide
// picture into images of that size, and changing the size empties the list. In a form the images
// are stored as bitmap files in a row, each behind its length, and reading passes them through Add
// again.
TImageList::TImageList(TComponent* owner) : TComponent(owner) {}
TImageList::~TImageList() = default;

void TImageList::DescribeClass(TClassBuilder<TImageList>& c) {
  c.Property("Height", &TImageList::Height, &TImageList::SetHeight).Default(16);
  c.Property("Width", &TImageList::Width, &TImageList::SetWidth).Default(16);
}

void TImageList::SetWidth(int width) {
  if (width < 1) width = 1;
  // Setting the same width must return here, or it would throw the images away.
  if (width == width_) return;
  width_ = width;
  images_.clear();
}

void TImageList::SetHeight(int height) {
  if (height < 1) height = 1;
  if (height == height_) return;
  height_ = height;
  images_.clear();
}

// Takes a strip of images side by side and returns the index of the first. At width 16, a picture
// 50 wide gives three images and its last 2 columns are left out; one 10 wide gives a single image
// whose other columns stay black.
int TImageList::Add(const TBitmap& image, const TBitmap*) {
  const int first = Count();
  const int n = image.Width() / width_ > 0 ? image.Width() / width_ : 1;
  for (int i = 0; i < n; ++i) {
    auto cut = std::make_unique<TBitmap>();
    cut->SetSize(width_, height_);
    for (int y = 0; y < height_ && y < image.Height(); ++y)
      for (int x = 0; x < width_ && i * width_ + x < image.Width(); ++x)
        cut->SetPixel(x, y, image.Pixels(i * width_ + x, y));
    images_.push_back(std::move(cut));
  }
  return first;
}

bool TImageList::GetBitmap(int index, TBitmap& image) const {
  if (index < 0 || index >= Count()) return false;
  // Copies the pixels, so changes to the caller's bitmap do not reach the list.
  image.Assign(images_[static_cast<size_t>(index)].get());
  return true;
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  images_.erase(images_.begin() + index);
}

void TImageList::Clear() {
  images_.clear();
}

void TImageList::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Bitmap",
      [this](const std::vector<uint8_t>& data) {
        images_.clear();
        size_t at = 0;
        while (at < data.size()) {
          // Since at never passes the end, the subtraction cannot wrap.
          if (data.size() - at < 4) throw EInvalidGraphic("Image list data is not valid");
          const size_t size =
              data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (size_t(data[at + 3]) << 24);
          at += 4;
          if (size > data.size() - at) throw EInvalidGraphic("Image list data is not valid");
          auto image = std::make_unique<TBitmap>();
          image->LoadFromBmp(std::vector<uint8_t>(data.begin() + static_cast<long>(at),
                                                  data.begin() + static_cast<long>(at + size)));
          at += size;
          // Add cuts by the current size, so Width and Height must be set before the images are
          // read; setting another size later would also clear them.
          Add(*image);
        }
      },
      [this]() {
        std::vector<uint8_t> data;
        for (const auto& image : images_) {
          const std::vector<uint8_t> file = image->SaveToBmp();
          // Writes the length in four bytes, low byte first: 822 for a 16 by 16 image becomes 36
          // 03 00 00 in hex.
          for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(file.size() >> shift));
          data.insert(data.end(), file.begin(), file.end());
        }
        return data;
      },
      !images_.empty());
}

}  // namespace vcl
