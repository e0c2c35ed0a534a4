// OEAPI's host menus, menu items, toolbars and buttons (templates and per-window instances).
#include <cstdint>
#include <cstdio>

#include "State.h"

namespace sim {

// --- HostMenu ----------------------------------------------------------------------------------------------

template <class L>
HRESULT HostMenuObj::Add(const L& line, bool separator, BSTR caption, long position,
                         oeapi::IOEMenuItem** item) noexcept {
  // The four public methods of the menu end here and differ in the journal line, the separator
  // flag, the caption and the position. Separators come with a null caption, which ToU16 therefore
  // has to accept.
  if (!ClearOut(item)) return E_POINTER;
  return RunOp(link_, line, [&](SimulatorState& s) {
    // The 0 after the menu index is the parent and means the top level of the menu; CreateSubItem
    // passes its own id there. The item is stored first, because the object handed out is made
    // from its id.
    const long id =
        s.AddMenuItem(menuSet_, menuIndex_, 0, position, separator, qp::com::ToU16(caption), owner_);
    *item = s.ItemObject(id, 0).detach();
    return S_OK;
  });
}

HRESULT HostMenuObj::AddSeparator(oeapi::IOEMenuItem** separator) {
  return Add(Line("HostMenu.AddSeparator"), true, nullptr, -1, separator);
}

HRESULT HostMenuObj::AddItem(BSTR caption, oeapi::IOEMenuItem** item) {
  return Add(Line("HostMenu.AddItem", caption), false, caption, -1, item);
}

HRESULT HostMenuObj::InsertItem(BSTR caption, LONG position, oeapi::IOEMenuItem** item) {
  // Negative positions become 0, so a caller's -1 isn't taken for the -1 with which AddItem asks
  // for no particular place. Position -5 inserts at 0, while 3 stays 3.
  return Add(Line("HostMenu.InsertItem", caption, position), false, caption, position < 0 ? 0 : position,
             item);
}

HRESULT HostMenuObj::InsertSeparator(LONG position, oeapi::IOEMenuItem** separator) {
  return Add(Line("HostMenu.InsertSeparator", position), true, nullptr, position < 0 ? 0 : position,
             separator);
}

// --- IOEMenuItem -------------------------------------------------------------------------------------------

MenuItemObj::MenuItemObj(LinkPtr link, long id, long msgWndId)
    : link_(std::move(link)), id_(id), msgWndId_(msgWndId) {
  AddConnectionPoint(oeapi::DIID_IOEMenuItemEvents);
}

template <class L, class F>
HRESULT MenuItemObj::OnItem(const L& line, F&& body) noexcept {
  // The item is looked up by id on each call instead of being held by pointer, so an object that
  // outlives its item answers E_FAIL and touches no stale data. The reference given to the body is
  // meant for that call alone and must not be kept.
  return RunOp(link_, line, [&](SimulatorState& s) -> HRESULT {
    MenuItemData* item = s.ItemState(id_, msgWndId_, true);
    if (!item) return E_FAIL;  // destroyed, or its window closed
    return body(s, *item);
  });
}

HRESULT MenuItemObj::GetID(LONG* menuItemId) {
  if (!ClearOut(menuItemId)) return E_POINTER;
  return OnItem(Line("IOEMenuItem.GetID"), [&](SimulatorState&, MenuItemData& item) {
    *menuItemId = item.id;
    return S_OK;
  });
}

HRESULT MenuItemObj::Destroy() {
  return OnItem(Line("IOEMenuItem.Destroy"), [&](SimulatorState& s, MenuItemData&) {
    // Window id 0 marks the template. Only there is the item itself destroyed; an instance in a
    // window is merely hidden.
    if (msgWndId_ == 0) {
      // This reference must be taken before DestroyMenuItem: if the cache held the last one, the
      // object would be deleted while its own method is still running.
      ComPtr<MenuItemObj> self = ComPtr<MenuItemObj>::copy_from(this);  // the cache drops its reference
      s.DestroyMenuItem(id_);
    } else {
      ItemStateHide(s);
    }
    return S_OK;
  });
}

// A window's instance cannot take the template out of the host; it hides in its window.
void MenuItemObj::ItemStateHide(SimulatorState& s) {
  if (MenuItemData* item = s.ItemState(id_, msgWndId_, true)) item->visible = false;
}

// Defines a complete setter for one flag. Any non-zero value counts as true, so 1 and -1 do the
// same. #Method turns the name into a string that joins the prefix, giving
// "IOEMenuItem.SetEnabled" in the journal.
#define QP_SIM_ITEM_FLAG(Method, field)                                                           \
  HRESULT MenuItemObj::Method(LONG value) {                                                       \
    return OnItem(Line("IOEMenuItem." #Method, value), [&](SimulatorState&, MenuItemData& item) { \
      item.field = value != 0;                                                                    \
      return S_OK;                                                                                \
    });                                                                                           \
  }
// The flags are independent: SetChecked, for one, doesn't ask whether the item is checkable.
QP_SIM_ITEM_FLAG(SetEnabled, enabled)
QP_SIM_ITEM_FLAG(SetCheckable, checkable)
QP_SIM_ITEM_FLAG(SetChecked, checked)
QP_SIM_ITEM_FLAG(SetVisible, visible)
#undef QP_SIM_ITEM_FLAG

HRESULT MenuItemObj::GetChecked(LONG* checked) {
  if (!ClearOut(checked)) return E_POINTER;
  return OnItem(Line("IOEMenuItem.GetChecked"), [&](SimulatorState&, MenuItemData& item) {
    *checked = item.checked ? 1 : 0;
    return S_OK;
  });
}

HRESULT MenuItemObj::SetCaption(BSTR caption) {
  return OnItem(Line("IOEMenuItem.SetCaption", caption), [&](SimulatorState&, MenuItemData& item) {
    // A separator keeps its caption as it is, and the call still answers S_OK.
    if (!item.separator) item.caption = qp::com::ToU16(caption);
    return S_OK;
  });
}

HRESULT MenuItemObj::CreateSubItem(BSTR caption, oeapi::IOEMenuItem** item) {
  if (!ClearOut(item)) return E_POINTER;
  return OnItem(Line("IOEMenuItem.CreateSubItem", caption), [&](SimulatorState& s, MenuItemData& parent) {
    const std::u16string text = qp::com::ToU16(caption);
    // On a window's instance the call succeeds without making anything, so the caller has to test
    // the returned pointer.
    if (msgWndId_ != 0) return S_OK;  // sub-items are made on the template
    // The sub-item takes its menu and its owner from the parent and has id_ as its parent. The
    // owner comes from the stored parent item, not from whoever makes this call.
    const long id = s.AddMenuItem(parent.menuSet, parent.menuIndex, id_, -1, false, text, parent.owner);
    *item = s.ItemObject(id, 0).detach();
    return S_OK;
  });
}

HRESULT MenuItemObj::CreateSubSeparator(oeapi::IOEMenuItem** separator) {
  if (!ClearOut(separator)) return E_POINTER;
  return OnItem(Line("IOEMenuItem.CreateSubSeparator"), [&](SimulatorState& s, MenuItemData& parent) {
    // The same rule as in CreateSubItem: an instance in a window gets no children, and the answer
    // is S_OK.
    if (msgWndId_ != 0) return S_OK;
    const long id = s.AddMenuItem(parent.menuSet, parent.menuIndex, id_, -1, true, {}, parent.owner);
    *separator = s.ItemObject(id, 0).detach();
    return S_OK;
  });
}

// --- IOEToolbar --------------------------------------------------------------------------------------------

template <class L, class F>
HRESULT ToolbarObj::OnToolbar(const L& line, F&& body) noexcept {
  // Works as OnItem does for menu items: the toolbar is found anew by its id and window id on each
  // call, and E_FAIL tells that it is no longer there.
  return RunOp(link_, line, [&](SimulatorState& s) -> HRESULT {
    ToolbarData* t = s.ToolbarState(id_, msgWndId_, true);
    if (!t) return E_FAIL;
    return body(s, *t);
  });
}

HRESULT ToolbarObj::SetVisible(LONG visible) {
  return OnToolbar(Line("IOEToolbar.SetVisible", visible), [&](SimulatorState&, ToolbarData& t) {
    t.visible = visible != 0;
    return S_OK;
  });
}

HRESULT ToolbarObj::CreateButton(BSTR caption, LONG image, LONG hotImage, oeapi::IOEButton** button) {
  if (!ClearOut(button)) return E_POINTER;
  return OnToolbar(Line("IOEToolbar.CreateButton", caption, image, hotImage),
                   [&](SimulatorState& s, ToolbarData& t) {
                     const std::u16string text = qp::com::ToU16(caption);
                     if (msgWndId_ != 0) return S_OK;  // buttons are made on the template
                     // The owner held by this object comes first, and the toolbar's owner is used
                     // when that is 0. With owner_ 5 on a toolbar owned by 2 the button belongs to
                     // 5, so a button and its toolbar can have different owners.
                     const long owner = owner_ ? owner_ : t.owner;
                     const long id = s.AddButton(id_, 0, false, text, owner);
                     // The lookup is dereferenced without a test because AddButton has just
                     // returned this id.
                     ButtonData& b = *s.Button(id);
                     // Only the presence of each image is recorded here; no pixels are read, as
                     // they are in SetPicture.
                     b.hasPicture = image != 0;
                     b.hasPicture2 = hotImage != 0;
                     *button = s.ButtonObject(id, 0).detach();
                     return S_OK;
                   });
}

HRESULT ToolbarObj::CreateSeparator(oeapi::IOEButton** separator) {
  if (!ClearOut(separator)) return E_POINTER;
  return OnToolbar(Line("IOEToolbar.CreateSeparator"), [&](SimulatorState& s, ToolbarData& t) {
    if (msgWndId_ != 0) return S_OK;
    // The owner is chosen as in CreateButton.
    const long id = s.AddButton(id_, 0, true, {}, owner_ ? owner_ : t.owner);
    *separator = s.ButtonObject(id, 0).detach();
    return S_OK;
  });
}

HRESULT ToolbarObj::GetID(LONG* toolbarId) {
  if (!ClearOut(toolbarId)) return E_POINTER;
  return OnToolbar(Line("IOEToolbar.GetID"), [&](SimulatorState&, ToolbarData& t) {
    *toolbarId = t.id;
    return S_OK;
  });
}

HRESULT ToolbarObj::AttachToObject(LONG objectId) {
  return OnToolbar(Line("IOEToolbar.AttachToObject", objectId), [&](SimulatorState& s, ToolbarData& t) {
    // Only a detached template can be attached. The place becomes Main below, so a second call on
    // the same toolbar fails here.
    if (msgWndId_ != 0 || t.place != ToolbarData::Place::Detached) return E_FAIL;
    // The new owner must exist before anything is changed, so a refused call leaves the toolbar
    // detached with its old owner.
    if (!s.FindMainObject(objectId)) return E_INVALIDARG;
    t.place = ToolbarData::Place::Main;
    t.owner = objectId;
    // Buttons made while the toolbar was detached carry the earlier owner, so those in its list
    // are moved to the new one along with it. An id without data is passed over.
    for (long b : t.buttons)
      if (ButtonData* data = s.Button(b)) data->owner = objectId;
    return S_OK;
  });
}

HRESULT ToolbarObj::SetButtonSize(LONG width, LONG height, LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnToolbar(Line("IOEToolbar.SetButtonSize", width, height), [&](SimulatorState&, ToolbarData& t) {
    // Success is told through *result, not the HRESULT. A size such as 16 by 0 changes nothing and
    // leaves *result as ClearOut set it.
    if (width <= 0 || height <= 0) return S_OK;
    t.width = width;
    t.height = height;
    *result = 1;
    return S_OK;
  });
}

HRESULT ToolbarObj::SetStyleFlag(LONG flag) {
  return OnToolbar(Line("IOEToolbar.SetStyleFlag", flag), [&](SimulatorState&, ToolbarData& t) {
    t.styleFlag = flag != 0;
    return S_OK;
  });
}

HRESULT ToolbarObj::SetTextBelow(LONG textBelow) {
  return OnToolbar(Line("IOEToolbar.SetTextBelow", textBelow), [&](SimulatorState&, ToolbarData& t) {
    t.textBelow = textBelow != 0;
    return S_OK;
  });
}

HRESULT ToolbarObj::GetButton(LONG buttonId, oeapi::IOEButton** button) {
  if (!ClearOut(button)) return E_POINTER;
  return OnToolbar(Line("IOEToolbar.GetButton", buttonId), [&](SimulatorState& s, ToolbarData&) {
    const ButtonData* b = s.Button(buttonId);
    // A button of another toolbar is treated like an unknown id: S_OK and no object.
    if (!b || b->toolbar != id_) return S_OK;
    // The fault settings can declare that a button has no instance in a given window. This applies
    // to windows alone; the template still hands the button out.
    if (msgWndId_ != 0 && s.faults().HasNoWindowInstance(buttonId, msgWndId_)) return S_OK;
    *button = s.ButtonObject(buttonId, msgWndId_).detach();
    return S_OK;
  });
}

// --- IOEButton ---------------------------------------------------------------------------------------------

ButtonObj::ButtonObj(LinkPtr link, long id, long msgWndId)
    : link_(std::move(link)), id_(id), msgWndId_(msgWndId) {
  AddConnectionPoint(oeapi::DIID_IOEButtonEvents);
}

template <class L, class F>
HRESULT ButtonObj::OnButton(const L& line, F&& body) noexcept {
  // The counterpart of OnItem and OnToolbar for buttons: each call finds the data anew, and a
  // button that is gone answers E_FAIL.
  return RunOp(link_, line, [&](SimulatorState& s) -> HRESULT {
    ButtonData* b = s.ButtonState(id_, msgWndId_, true);
    if (!b) return E_FAIL;
    return body(s, *b);
  });
}

HRESULT ButtonObj::Destroy() {
  return OnButton(Line("IOEButton.Destroy"), [&](SimulatorState& s, ButtonData& b) {
    if (msgWndId_ == 0) {
      // Keeps this object alive until DestroyButton has returned, as in MenuItemObj::Destroy.
      ComPtr<ButtonObj> self = ComPtr<ButtonObj>::copy_from(this);
      s.DestroyButton(id_);
    } else {
      // An instance in a window is hidden and its template stays.
      b.visible = false;
    }
    return S_OK;
  });
}

HRESULT ButtonObj::GetID(LONG* buttonId) {
  if (!ClearOut(buttonId)) return E_POINTER;
  return OnButton(Line("IOEButton.GetID"), [&](SimulatorState&, ButtonData& b) {
    *buttonId = b.id;
    return S_OK;
  });
}

// Builds the button setters in the way the menu item macro does, with non-zero meaning true and
// the method's name going into the journal.
#define QP_SIM_BUTTON_FLAG(Method, field)                                                    \
  HRESULT ButtonObj::Method(LONG value) {                                                    \
    return OnButton(Line("IOEButton." #Method, value), [&](SimulatorState&, ButtonData& b) { \
      b.field = value != 0;                                                                  \
      return S_OK;                                                                           \
    });                                                                                      \
  }
QP_SIM_BUTTON_FLAG(SetEnabled, enabled)
QP_SIM_BUTTON_FLAG(SetVisible, visible)
QP_SIM_BUTTON_FLAG(SetPopup, popup)
QP_SIM_BUTTON_FLAG(SetCheckable, checkable)
QP_SIM_BUTTON_FLAG(SetChecked, checked)
#undef QP_SIM_BUTTON_FLAG

HRESULT ButtonObj::SetCaption(BSTR caption) {
  return OnButton(Line("IOEButton.SetCaption", caption), [&](SimulatorState&, ButtonData& b) {
    // Separators ignore a new caption, whereas SetTooltip stores its text for them as well.
    if (!b.separator) b.caption = qp::com::ToU16(caption);
    return S_OK;
  });
}

HRESULT ButtonObj::GetChecked(LONG* checked) {
  if (!ClearOut(checked)) return E_POINTER;
  return OnButton(Line("IOEButton.GetChecked"), [&](SimulatorState&, ButtonData& b) {
    *checked = b.checked ? 1 : 0;
    return S_OK;
  });
}

HRESULT ButtonObj::SetTooltip(BSTR tooltip) {
  return OnButton(Line("IOEButton.SetTooltip", tooltip), [&](SimulatorState&, ButtonData& b) {
    b.tooltip = qp::com::ToU16(tooltip);
    return S_OK;
  });
}

namespace {

// What the host keeps of a button face: the bitmap's size and pixels (COLORREF, rows from the top).
struct Face {
  // A width of 0 means that no face could be read. ReadFace sets the size only after its last
  // check, so size and pixels always arrive together.
  long width = 0, height = 0;
  std::vector<COLORREF> pixels;
};

// Reads the pixels out of an OLE picture. Whatever fails on the way, be it a null picture, another
// picture type, another colour depth or a short read, gives an empty Face and no error, so the
// caller goes on without pixels.
Face ReadFace(IDispatch* picture) {
  Face face;
  ComPtr<IPicture> p;
  if (!picture || FAILED(picture->QueryInterface(__uuidof(IPicture), p.put_void())) || !p) return face;
  SHORT type = 0;
  OLE_HANDLE handle = 0;
  if (FAILED(p->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(p->get_Handle(&handle))) return face;
  // The picture still owns this bitmap, so it must not be deleted here; p holds the picture while
  // the bits are read.
  auto bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle));
  BITMAP info{};
  // Only 32 bits per pixel are accepted, which makes each pixel four bytes and leaves no padding
  // between rows: 16 by 16 takes 1024 bytes. The size must be known to be positive before it is
  // cast to size_t below.
  if (!GetObjectW(bitmap, sizeof info, &info) || info.bmBitsPixel != 32 || info.bmWidth <= 0 ||
      info.bmHeight <= 0)
    return face;
  std::vector<unsigned char> bits(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight) * 4);
  if (GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()) != static_cast<LONG>(bits.size()))
    return face;
  face.width = info.bmWidth;
  face.height = info.bmHeight;
  // The bytes lie in the order blue, green, red and a fourth that is dropped. 10 20 30 00 in hex
  // becomes RGB(0x30, 0x20, 0x10), the COLORREF 0x00102030.
  for (size_t i = 0; i < bits.size(); i += 4) face.pixels.push_back(RGB(bits[i + 2], bits[i + 1], bits[i]));
  return face;
}

}  // namespace

// The journal names the picture's size when it is a bitmap the host can read.
template <class Apply>
HRESULT ButtonObj::SetFace(const char* operation, IDispatch* picture, Apply&& apply) {
  // The picture is read before OnButton because the journal line needs its size, even if the
  // button then proves to be gone.
  Face face = ReadFace(picture);
  char text[48] = "nil";
  // A 16 by 16 bitmap is noted as "picture 16x16". When nothing could be read, the shorter format
  // is used and printf ignores the two surplus numbers.
  if (picture)
    std::snprintf(text, sizeof text, face.width ? "picture %ldx%ld" : "picture", face.width, face.height);
  return OnButton(Line(operation, static_cast<const char*>(text)), [&](SimulatorState&, ButtonData& b) {
    // The flag follows the pointer, not the outcome of the reading, so a picture that can't be
    // read still sets it, with size 0 and no pixels. A null picture clears the flag and leaves the
    // stored size and pixels alone.
    apply(b, picture != nullptr);
    if (picture) {
      b.pictureWidth = face.width;
      b.pictureHeight = face.height;
      b.picture = std::move(face.pixels);
    }
    return S_OK;
  });
}

HRESULT ButtonObj::SetPicture(IDispatch* picture) {
  // The lambda picks the flag to set; the rest is shared with SetPicture2.
  return SetFace("IOEButton.SetPicture", picture, [](ButtonData& b, bool has) { b.hasPicture = has; });
}

HRESULT ButtonObj::SetPicture2(IDispatch* picture) {
  return SetFace("IOEButton.SetPicture2", picture, [](ButtonData& b, bool has) { b.hasPicture2 = has; });
}

HRESULT ButtonObj::CreateSubButton(BSTR caption, LONG image, LONG hotImage, oeapi::IOEButton** button) {
  if (!ClearOut(button)) return E_POINTER;
  return OnButton(Line("IOEButton.CreateSubButton", caption, image, hotImage),
                  [&](SimulatorState& s, ButtonData& parent) {
                    const std::u16string text = qp::com::ToU16(caption);
                    // As on toolbars, children are made on the template alone, and an instance in
                    // a window answers S_OK with no button.
                    if (msgWndId_ != 0) return S_OK;
                    // The sub-button joins its parent's toolbar with id_ as parent, where
                    // ToolbarObj passes 0 for a top-level button. It belongs to the parent
                    // button's owner, which need not be the toolbar's.
                    const long id = s.AddButton(parent.toolbar, id_, false, text, parent.owner);
                    *button = s.ButtonObject(id, 0).detach();
                    return S_OK;
                  });
}

HRESULT ButtonObj::CreateSubSeparator(oeapi::IOEButton** separator) {
  if (!ClearOut(separator)) return E_POINTER;
  return OnButton(Line("IOEButton.CreateSubSeparator"), [&](SimulatorState& s, ButtonData& parent) {
    if (msgWndId_ != 0) return S_OK;
    // Placed and owned as in CreateSubButton, with an empty caption.
    const long id = s.AddButton(parent.toolbar, id_, true, {}, parent.owner);
    *separator = s.ButtonObject(id, 0).detach();
    return S_OK;
  });
}

}  // namespace sim
