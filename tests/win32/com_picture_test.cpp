// Tests of winsim's picture objects: OleCreatePictureIndirect, IPicture / IPictureDisp and handle ownership.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <winapi.h>

#include "winsim/control.h"

namespace {

// Checks what picture objects report and who deletes the handle inside them. SetUp installs a
// deleter that only records type and handle in deleted_, so made-up handle values can be used and
// a test can see whether and when ownership was exercised. TearDown requires that no picture is
// left alive before it resets the emulation, so a test that misses a Release fails by itself.
class ComPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetPictureHandleDeleter([this](SHORT type, HANDLE handle) {
      deleted_.push_back({type, handle});
    });
  }
  void TearDown() override {
    EXPECT_EQ(winsim::control::LivePictureCount(), 0u);
    winsim::control::Reset();
  }
  std::vector<std::pair<SHORT, HANDLE>> deleted_;
};

// Turns a plain number into a handle. This works because the recording deleter takes the place of
// a real deletion.
HBITMAP FakeBitmap(uintptr_t value) {
  return reinterpret_cast<HBITMAP>(value);
}

PICTDESC BitmapDescription(HBITMAP bitmap) {
  PICTDESC desc{};
  // The size field is checked by the creation call: the next test but one passes 8 here and
  // expects E_INVALIDARG.
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  desc.bmp.hpal = nullptr;
  return desc;
}

// TRUE as the third argument of the creation call hands the bitmap over to the picture, so the end
// of the test expects exactly one deletion.
TEST_F(ComPictureTest, BitmapPictureAnswersItsHandleAndOwnsIt) {
  PICTDESC desc = BitmapDescription(FakeBitmap(0x1234));
  IPictureDisp* disp = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(&desc, __uuidof(IPictureDisp), TRUE, reinterpret_cast<void**>(&disp)),
            S_OK);
  ASSERT_NE(disp, nullptr);
  EXPECT_EQ(winsim::control::LivePictureCount(), 1u);

  IPicture* picture = nullptr;
  ASSERT_EQ(disp->QueryInterface(__uuidof(IPicture), reinterpret_cast<void**>(&picture)), S_OK);
  OLE_HANDLE handle = 0;
  ASSERT_EQ(picture->get_Handle(&handle), S_OK);
  EXPECT_EQ(handle, 0x1234u);
  SHORT type = 0;
  ASSERT_EQ(picture->get_Type(&type), S_OK);
  EXPECT_EQ(type, PICTYPE_BITMAP);

  // The automation face: properties by name and id.
  OLECHAR name[] = u"handle";
  LPOLESTR names[] = {name};
  // Starts at a value that is not the expected id, so the check below passes only if the call
  // wrote the answer.
  DISPID id = -7;
  ASSERT_EQ(disp->GetIDsOfNames(GUID{}, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, DISPID_PICT_HANDLE);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(disp->Invoke(DISPID_PICT_TYPE, GUID{}, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, PICTYPE_BITMAP);
  EXPECT_EQ(disp->Invoke(99, GUID{}, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  // Two references are held, one per interface pointer. Dropping the first must not delete the
  // bitmap; dropping the second must.
  picture->Release();
  EXPECT_TRUE(deleted_.empty());
  disp->Release();
  ASSERT_EQ(deleted_.size(), 1u);
  EXPECT_EQ(deleted_[0].first, PICTYPE_BITMAP);
  EXPECT_EQ(deleted_[0].second, FakeBitmap(0x1234));
}

// Covers the cases where the deleter must stay silent: ownership not given, creation failed, or no
// handle in the picture at all.
TEST_F(ComPictureTest, HandlesStayTheCallersUnlessGiven) {
  PICTDESC desc = BitmapDescription(FakeBitmap(0x55));
  IPicture* picture = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(&desc, __uuidof(IPicture), FALSE, reinterpret_cast<void**>(&picture)),
            S_OK);
  picture->Release();
  EXPECT_TRUE(deleted_.empty());

  // A refused interface leaves the handle with the caller even when ownership was offered.
  void* object = &object;
  // Ownership passes only with success. If a failed call deleted the bitmap, the caller would be
  // left with a dead handle that it still believes to own.
  EXPECT_EQ(OleCreatePictureIndirect(&desc, __uuidof(ITypeLib), TRUE, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_TRUE(deleted_.empty());

  struct Bad {
    const char* name;
    UINT size;
    UINT type;
    HRESULT expected;
  };
  const Bad bad[] = {{"wrong structure size", 8, PICTYPE_BITMAP, E_INVALIDARG},
                     {"metafile", sizeof(PICTDESC), PICTYPE_METAFILE, E_NOTIMPL}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    PICTDESC d = desc;
    d.cbSizeofstruct = b.size;
    d.picType = b.type;
    // Pointed at itself just to be non-null, so the null found afterwards must have been written
    // by the failing call.
    object = &object;
    EXPECT_EQ(OleCreatePictureIndirect(&d, __uuidof(IPicture), TRUE, &object), b.expected);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(OleCreatePictureIndirect(&desc, __uuidof(IPicture), TRUE, nullptr), E_POINTER);

  // No description: an uninitialised picture.
  ASSERT_EQ(OleCreatePictureIndirect(nullptr, __uuidof(IPicture), TRUE, reinterpret_cast<void**>(&picture)),
            S_OK);
  SHORT type = 0;
  ASSERT_EQ(picture->get_Type(&type), S_OK);
  // Ownership was offered here too, but without a description there is no handle, so the release
  // that follows deletes nothing.
  EXPECT_EQ(type, PICTYPE_UNINITIALIZED);
  picture->Release();
  EXPECT_TRUE(deleted_.empty());
}

}  // namespace
