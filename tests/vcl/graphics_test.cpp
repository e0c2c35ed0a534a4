// TBitmap (pixels, change notification, copying, bitmap files) and TImageList.
#include <gtest/gtest.h>

#include <vcl/ImgList.h>

namespace {

// Checks bitmaps in memory, as bitmap files and as GDI handles, and then image lists that cut
// bitmaps into images of equal size. TCounter is the change handler: it counts the calls and keeps
// the sender, so the tests can tell which operations report a change and which stay silent.
class TCounter : public vcl::TObject {
 public:
  void Changed(vcl::TObject* sender) {
    ++changes;
    last = sender;
  }
  int changes = 0;
  vcl::TObject* last = nullptr;
};

TEST(Bitmap, PixelsSizeAndChangeNotification) {
  vcl::TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  TCounter counter;
  bitmap.SetOnChange(vcl::TNotifyEvent(&counter, &TCounter::Changed));
  bitmap.SetSize(4, 3);
  EXPECT_FALSE(bitmap.Empty());
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(counter.last, &bitmap);
  bitmap.SetPixel(0, 2, RGB(255, 0, 0));
  EXPECT_EQ(bitmap.Pixels(0, 2), 255u);  // red in the low byte
  EXPECT_EQ(counter.changes, 2);
  bitmap.SetPixel(4, 0, RGB(1, 1, 1));  // outside: ignored, no change
  EXPECT_EQ(counter.changes, 2);
  EXPECT_EQ(bitmap.Pixels(-1, 0), vcl::kInvalidColor);
  bitmap.SetSize(2, 3);  // keeps what fits
  EXPECT_EQ(bitmap.Pixels(0, 2), 255u);
  vcl::TBitmap copy;
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.Pixels(0, 2), 255u);
  bitmap.Assign(nullptr);
  EXPECT_TRUE(bitmap.Empty());
  // The four changes are two SetSize calls, one SetPixel inside the bitmap and the Assign of null.
  // Reading pixels, the ignored SetPixel and copying from the bitmap add none.
  EXPECT_EQ(counter.changes, 4);
  vcl::TImageList notABitmap(nullptr);
  try {
    copy.Assign(&notABitmap);
    ADD_FAILURE();
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TImageList to a TBitmap");
  }
}

TEST(Bitmap, BitmapFileRoundTripAndBadFiles) {
  vcl::TBitmap bitmap;
  bitmap.SetSize(5, 2);
  for (int x = 0; x < 5; ++x) bitmap.SetPixel(x, x % 2, RGB(x * 40, 255 - x, 7));
  const std::vector<uint8_t> file = bitmap.SaveToBmp();
  // The headers take 54 bytes. A row of 5 pixels at 3 bytes each is 15 bytes, padded to 16, and
  // there are two rows.
  ASSERT_EQ(file.size(), 54u + 2 * 16);  // rows padded to 4 bytes
  vcl::TBitmap loaded;
  loaded.LoadFromBmp(file);
  EXPECT_EQ(loaded.Scan(), bitmap.Scan());
  // An empty file, one that ends after its signature, and one that lacks its last byte.
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {'B', 'M'}, std::vector<uint8_t>(file.begin(), file.end() - 1)};
  for (const auto& data : bad) {
    SCOPED_TRACE(data.size());
    EXPECT_THROW(loaded.LoadFromBmp(data), vcl::EInvalidGraphic);
  }
  EXPECT_EQ(loaded.Scan(), bitmap.Scan());  // a refused file changes nothing
}

TEST(Bitmap, ReleaseHandleGivesThePixelsAwayAsAGdiBitmap) {
  vcl::TBitmap bitmap;
  // An empty bitmap has no pixels to give away, so the result is null.
  EXPECT_EQ(bitmap.ReleaseHandle(), nullptr);
  bitmap.SetSize(2, 2);
  bitmap.SetPixel(1, 0, RGB(10, 20, 30));
  bitmap.SetPixel(0, 1, RGB(255, 0, 0));
  TCounter counter;
  bitmap.SetOnChange(vcl::TNotifyEvent(&counter, &TCounter::Changed));
  HBITMAP handle = bitmap.ReleaseHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(counter.changes, 1);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(handle, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // 2 x 2 pixels of 4 bytes each. Pixel (1, 0) therefore starts at byte 4 and pixel (0, 1) at byte
  // 8.
  unsigned char bits[16] = {};
  ASSERT_EQ(GetBitmapBits(handle, sizeof bits, bits), 16);
  // Rows from the top, blue, green, red, unused.
  const unsigned char expected[16] = {0, 0, 0, 0, 30, 20, 10, 0, 0, 0, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bits, bits + 16), std::vector<unsigned char>(expected, expected + 16));
  // The caller owns the handle and deletes it; the second call fails because the handle is already
  // gone.
  EXPECT_TRUE(DeleteObject(handle));
  EXPECT_FALSE(DeleteObject(handle));
}

TEST(ImageList, AddCutsImagesAndGetBitmapCopiesThem) {
  vcl::TImageList list(nullptr);
  list.SetWidth(2);
  list.SetHeight(2);
  vcl::TBitmap strip;
  strip.SetSize(4, 2);
  strip.SetPixel(0, 0, RGB(1, 0, 0));
  // Column 2 is the first column of the second image, so this pixel turns up at (0, 1) in image 1.
  strip.SetPixel(2, 1, RGB(2, 0, 0));
  // Add returns the index of the first image it added, not how many there were.
  EXPECT_EQ(list.Add(strip), 0);  // two images of 2 x 2
  EXPECT_EQ(list.Count(), 2);
  vcl::TBitmap image;
  ASSERT_TRUE(list.GetBitmap(1, image));
  EXPECT_EQ(image.Width(), 2);
  EXPECT_EQ(image.Pixels(0, 1), RGB(2, 0, 0));
  // An index outside the list makes GetBitmap return false, while Delete throws for one.
  EXPECT_FALSE(list.GetBitmap(2, image));
  EXPECT_FALSE(list.GetBitmap(-1, image));
  EXPECT_EQ(list.Add(vcl::TBitmap()), 2);  // an empty bitmap still gives one (blank) image
  list.Delete(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.Delete(5), vcl::EListError);
  list.SetWidth(16);  // a new size drops the images
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
