// TzebOEToolbarButton: its separator and host button, the glyph and image-list picture sent to the host
// (pure red is the host's transparent colour), and per-window copies.
#include <winapi.h>

#include "vcl/TypInfo.h"
#include "zeb/Controls.h"
#include "zeb/Toolbars.h"

namespace zeb {

using oeapi::IOEButton;
using qp::com::ComPtr;

namespace {

// A COLORREF holds red in its low byte, so 255 is full red without green or blue, and 233 a
// slightly darker red.
constexpr COLORREF kPureRed = 255;
constexpr COLORREF kShiftedRed = 233;

// Pure red pixels move one shade off (so they stay visible), then the transparent colour becomes pure red.
void MarkTransparent(vcl::TBitmap& bitmap, int32_t transparentColor) {
  // Read before the loop, which may recolour that pixel. With kDefaultColor the bottom left pixel
  // names the transparent colour.
  const COLORREF transparent = transparentColor == kDefaultColor ? bitmap.Pixels(0, bitmap.Height() - 1)
                                                                 : static_cast<COLORREF>(transparentColor);
  for (int x = 0; x < bitmap.Width(); ++x)
    for (int y = 0; y < bitmap.Height(); ++y) {
      COLORREF pixel = bitmap.Pixels(x, y);
      // The order matters. With white as the transparent colour, a 255 pixel becomes 233 and a
      // white one becomes 255; the other way round, the freshly marked white pixels would be
      // shifted to 233 and show up.
      if (pixel == kPureRed) pixel = kShiftedRed;
      if (pixel == transparent) pixel = kPureRed;
      bitmap.SetPixel(x, y, pixel);
    }
}

// A picture object that owns the bitmap's pixels; nullptr when none can be made.
ComPtr<IDispatch> MakePicture(vcl::TBitmap& bitmap) {
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  // The bitmap gives up its handle here, so from now on this function must pass it on or delete
  // it.
  desc.bmp.hbitmap = bitmap.ReleaseHandle();
  desc.bmp.hpal = nullptr;
  if (!desc.bmp.hbitmap) return {};
  ComPtr<IDispatch> picture;
  // TRUE makes the picture the owner of the handle; on failure nobody owns it, hence the
  // DeleteObject.
  if (FAILED(OleCreatePictureIndirect(&desc, __uuidof(IPictureDisp), TRUE, picture.put_void()))) {
    DeleteObject(desc.bmp.hbitmap);
    return {};
  }
  return picture;
}

}  // namespace

TzebOEToolbarButton::TzebOEToolbarButton(vcl::TCollection* collection)
    : TzebOECustomControl(RequireItemClass(collection, StaticClass())),
      controls_(std::make_unique<TzebOEToolbarButtonCollection>(this)),
      glyph_(std::make_unique<vcl::TBitmap>()) {
  SetDefaultCaption(StaticClass());
  glyph_->SetOnChange(vcl::TNotifyEvent(this, &TzebOEToolbarButton::GlyphChanged));
}

TzebOEToolbarButton::~TzebOEToolbarButton() {
  // Stops the glyph from calling GlyphChanged on a button that is being destroyed.
  glyph_->SetOnChange(nullptr);
}

TzebOEToolbarButton* TzebOEToolbarButton::CreateCopy(TzebOEToolbarButtonCollection* collection,
                                                     const TzebOEToolbarButton& source) {
  TzebOEToolbarButton* copy = collection->Add();
  copy->CopyFrom(source);
  // Written to the field rather than through SetImageIndex, which would try to bind the copy and
  // send a picture.
  copy->imageIndex_ = source.imageIndex_;
  copy->imageTransparentColor_ = source.imageTransparentColor_;
  copy->style_ = source.style_;
  copy->toolTip_ = source.toolTip_;
  for (int i = 0; i < source.controls_->Count(); ++i)
    CreateCopy(copy->controls_.get(), *source.controls_->Items(i));
  return copy;
}

TzebOECustomControlCollection* TzebOEToolbarButton::SubControls() const {
  return controls_.get();
}

// False for a button on any toolbar that is not an inspector toolbar.
bool TzebOEToolbarButton::IsWindowCopy() const {
  auto* toolbar = dynamic_cast<const TzebOEInspectorToolbar*>(OwningComponent());
  return toolbar && toolbar->IsWindowCopy();
}

// The copy's own change notice sends the image: one picture per change.
void TzebOEToolbarButton::SetGlyph(const vcl::TBitmap* value) {
  glyph_->Assign(value);
}

void TzebOEToolbarButton::GlyphChanged(vcl::TObject*) {
  // A window's copy may not be bound yet, so this tries first. Without a host button nothing is
  // sent now; ConnectButton sends the image later.
  ConnectMsgWnd();
  if (hostButton_) PutImage();
}

void TzebOEToolbarButton::SetImageIndex(int32_t value) {
  // -1 stands for no image and is accepted; -2 and below raise an exception.
  if (value < -1) throw vcl::EInvalidOperation(vcl::Format("%d is not a valid image index", value));
  if (value == imageIndex_) return;
  ConnectMsgWnd();
  // Stored before PutImage, which reads the field and not the argument.
  imageIndex_ = value;
  if (hostButton_) PutImage();
}

void TzebOEToolbarButton::SetToolTip(const std::u16string& value) {
  if (value == toolTip_) return;
  ConnectMsgWnd();
  if (hostButton_) hostButton_->SetTooltip(value);
  toolTip_ = value;
}

void TzebOEToolbarButton::PlaceSeparator(oeapi::IOEToolbar* toolbar) {
  if (!toolbar) return;
  // Cleared first, so that a failed creation does not leave the separator of an earlier build
  // behind.
  hostSeparator_ = nullptr;
  toolbar->CreateSeparator(hostSeparator_.put());
}

void TzebOEToolbarButton::PlaceSeparator(IOEButton* parent) {
  if (!parent) return;
  hostSeparator_ = nullptr;
  parent->CreateSubSeparator(hostSeparator_.put());
}

// Expects PlaceSeparator to have run for the same host. The new host button receives all stored
// settings here, because the setters could not reach it before.
void TzebOEToolbarButton::ConnectButton(IOEButton* button) {
  if (!button) return;
  hostButton_ = vcl::Create<oeapi::TOEButton>(nullptr);
  hostButton_->ConnectTo(button);
  LONG id = -1;
  hostButton_->GetID(id);
  // ConnectMsgWnd looks up a window's button by this ID and skips the lookup when it is -1.
  SetControlID(id);
  if (hostSeparator_) {
    LONG separatorId = -1;
    hostSeparator_->GetID(&separatorId);
    SetSeparatorID(separatorId);
    hostSeparator_->SetVisible(BeginGroup() && Visible() ? 1 : 0);
  }
  hostButton_->SetCaption(Caption());
  if (style_ == bsCheckedButton) {
    hostButton_->SetCheckable(1);
    hostButton_->SetChecked(CheckedValue() ? 1 : 0);
  }
  hostButton_->SetEnabled(Enabled() ? 1 : 0);
  hostButton_->SetTooltip(toolTip_);
  if (style_ == bsButtonPopup) hostButton_->SetPopup(1);
  hostButton_->SetVisible(Visible() ? 1 : 0);
  // A button with neither glyph nor index gets no picture call at all.
  if (!glyph_->Empty() || imageIndex_ != -1) PutImage();
  hostButton_->SetOnClick(vcl::TNotifyEvent(this, &TzebOEToolbarButton::DoClick));
  hostButton_->SetOnMsgWndClick(oeapi::TOEButtonOnMsgWndClick(this, &TzebOEToolbarButton::DoMsgWndClick));
}

// The button's own glyph takes precedence over the toolbar's image list, so ImageIndex has no
// effect while a glyph is set.
void TzebOEToolbarButton::PutImage() {
  if (!hostButton_) return;
  vcl::TBitmap work;
  bool hasImage = false;
  if (!glyph_->Empty()) {
    // A working copy is needed because MarkTransparent recolours the pixels and MakePicture takes
    // the bitmap's handle away; the glyph must survive both.
    work.Assign(glyph_.get());
    hasImage = true;
  } else if (auto* toolbar = dynamic_cast<TzebOECustomToolbar*>(OwningComponent());
             toolbar && toolbar->Images()) {
    hasImage = toolbar->Images()->GetBitmap(imageIndex_, work) && !work.Empty();
  }
  // A window's button shows its template's image; a copy without an image of its own leaves it there.
  if (!hasImage && IsWindowCopy()) return;
  // Stays null when there is no image or no picture could be made, and that null is sent to the
  // host as well.
  ComPtr<IDispatch> picture;
  if (hasImage) {
    MarkTransparent(work, imageTransparentColor_);
    picture = MakePicture(work);
  }
  hostButton_->SetPicture(picture.get());
  hostButton_->SetPicture2(picture.get());
}

void TzebOEToolbarButton::Delete() {
  if (hostButton_) {
    if (hostSeparator_) hostSeparator_->Destroy();
    hostButton_->Destroy();
  }
  // Also runs for a button that was never built. The object is gone afterwards, so nothing may
  // follow.
  Free();
}

void TzebOEToolbarButton::FetchChecked(bool& value) {
  // Without a host button the caller's value stands; otherwise only a host value of 1 counts as
  // checked.
  if (!hostButton_) return;
  LONG checked = 0;
  hostButton_->GetChecked(checked);
  value = checked == 1;
}

void TzebOEToolbarButton::PutBeginGroup(bool value) {
  if (hostSeparator_) hostSeparator_->SetVisible(value ? 1 : 0);
}

void TzebOEToolbarButton::PutCaption(const std::u16string& value) {
  if (hostButton_) hostButton_->SetCaption(value);
}

void TzebOEToolbarButton::PutChecked(bool value) {
  if (hostButton_) hostButton_->SetChecked(value ? 1 : 0);
}

void TzebOEToolbarButton::PutEnabled(bool value) {
  if (!hostButton_) return;
  hostButton_->SetEnabled(value ? 1 : 0);
  if (hostSeparator_) hostSeparator_->SetEnabled(value ? 1 : 0);
}

void TzebOEToolbarButton::PutVisible(bool value) {
  if (!hostButton_) return;
  hostButton_->SetVisible(value ? 1 : 0);
  // Showing a button must not reveal a separator that begins no group: value true with BeginGroup
  // false sends 0.
  if (hostSeparator_) hostSeparator_->SetVisible(value && BeginGroup() ? 1 : 0);
}

void TzebOEToolbarButton::DescribeClass(vcl::TClassBuilder<TzebOEToolbarButton>& c) {
  using C = TzebOEToolbarButton;
  c.Property("Controls", &C::controls_);
  c.Property("Glyph", &C::Glyph);
  // Index and tooltip go through their setters and so reach a connected host button; style and
  // transparent colour are stored, to be read when the button is connected or its image sent.
  c.Property("ImageIndex", &C::ImageIndex, &C::SetImageIndex).Default(-1);
  c.Property("ImageTransparentColor", &C::imageTransparentColor_).Default(kDefaultColor);
  c.Property("Style", &C::style_).Default(bsButton);
  c.Property("ToolTip", &C::ToolTip, &C::SetToolTip);
}

}  // namespace zeb
