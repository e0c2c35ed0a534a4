// The host's state as real Windows controls: the menu bar and toolbars (common controls) of the main window
// and the message windows, the folder tree, the list view "ATL:SysListView32" (the common controls' list
// view under the host's class name) and the message windows' fields. Their commands click as `click` does.
#include "sim/host/HostUi.h"

#include <commctrl.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {
namespace {

// W and TextOf cast between the two character types without converting, which holds only while
// both are two bytes wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the host's UTF-16 text is Windows' wide text");

constexpr wchar_t kListViewClassW[] = L"ATL:SysListView32";
constexpr UINT kRunCommand = WM_APP + 0x51;  // wParam: a command id; posted so the control is left first
constexpr UINT_PTR kRefreshTimer = 0x5155;
constexpr UINT kRefreshPeriod = 250;  // ms: what the plug-in changes while the host only waits shows soon
constexpr COLORREF kTransparent = RGB(255, 0, 0);  // a button picture's pixels the face shows through
constexpr int kTreeWidth = 200;
constexpr int kFieldHeight = 22;
// Starts above the field ids 11 to 14, so the low word of a WM_COMMAND cannot mean both a field
// and a command.
constexpr int kFirstCommand = 100;
constexpr WORD kFieldIds[] = {11, 12, 13, 14};  // to, cc, subject, body

const wchar_t* W(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The buffer has one place more than the text for the terminator GetWindowTextW writes, cut off
// again at the end: "abc" has length 3, is read into 4 characters and resized to 3. A length of 0
// gives an empty string.
std::u16string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
  GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

HINSTANCE ThisInstance() {
  return GetModuleHandleW(nullptr);
}

// A text that changes whenever what is drawn from a view changes.
void Add(std::u16string& sig, const std::u16string& text) {
  sig += text;
  // The separator ends each value, so that "ab" then "c" and "a" then "bc" give different
  // signatures.
  sig += u'\x1f';
}
void Add(std::u16string& sig, long value) {
  sig += std::u16string(reinterpret_cast<const char16_t*>(std::to_wstring(value).c_str()));
  sig += u'\x1f';
}

void AddEntries(std::u16string& sig, const std::vector<MenuEntryView>& entries) {
  // The parentheses put the nesting into the signature: an entry that moves from a submenu to the
  // menu above it changes the text though its own values stay the same.
  sig += u'(';
  for (const MenuEntryView& e : entries) {
    Add(sig, e.id);
    Add(sig, e.caption);
    // One bit a flag, so each combination has its own number: an enabled, visible, unchecked entry
    // gives 2 + 4 = 6, and checking it gives 14.
    Add(sig, (e.separator ? 1 : 0) | (e.enabled ? 2 : 0) | (e.visible ? 4 : 0) | (e.checked ? 8 : 0));
    AddEntries(sig, e.subItems);
  }
  sig += u')';
}

// Whether what is to be drawn differs from what was drawn; remembers it.
bool Changed(std::u16string& drawn, std::u16string sig) {
  // A signature starts out empty, so a window without menus or toolbars compares equal at the
  // first call and nothing is built for it.
  if (sig == drawn) return false;
  // The new signature is stored before anything is drawn, so a caller that gets true must draw
  // now: the next call with the same state returns false.
  drawn = std::move(sig);
  return true;
}

// The rows of the folder tree and of the message list, as drawn.
std::u16string RowsSig(const std::vector<FolderView>& folders) {
  std::u16string sig;
  for (const FolderView& f : folders) {
    Add(sig, f.id);
    Add(sig, f.depth);
    Add(sig, f.name);
  }
  return sig;
}
// The selection is left out on purpose of the row text: SyncList compares it row by row, so
// selecting a message does not empty and refill the list.
std::u16string RowsSig(const std::vector<MessageView>& messages) {
  std::u16string sig;
  for (const MessageView& m : messages) {
    Add(sig, m.id);
    Add(sig, m.subject);
    Add(sig, m.from);
  }
  return sig;
}

std::u16string MenusSig(const std::vector<MenuView>& menus) {
  std::u16string sig;
  for (const MenuView& m : menus) {
    Add(sig, m.caption);
    AddEntries(sig, m.entries);
  }
  return sig;
}

void AddButtons(std::u16string& sig, const std::vector<ButtonView>& buttons) {
  sig += u'(';
  for (const ButtonView& b : buttons) {
    Add(sig, b.id);
    Add(sig, b.caption);
    Add(sig, b.tooltip);
    Add(sig, (b.separator ? 1 : 0) | (b.enabled ? 2 : 0) | (b.visible ? 4 : 0) | (b.checkable ? 8 : 0) |
                 (b.checked ? 16 : 0) | (b.popup ? 32 : 0) | (b.hasPicture ? 64 : 0));
    Add(sig, b.pictureWidth);
    Add(sig, b.pictureHeight);
    // Every pixel counts, so a picture that changes while its size stays the same still rebuilds
    // the bar.
    for (COLORREF pixel : b.picture) Add(sig, static_cast<long>(pixel));
    AddButtons(sig, b.subButtons);
  }
  sig += u')';
}

std::u16string ToolbarsSig(const std::vector<ToolbarView>& bars) {
  std::u16string sig;
  for (const ToolbarView& t : bars) {
    Add(sig, t.id);
    Add(sig, (t.visible ? 1 : 0) | (t.textBelow ? 2 : 0));
    Add(sig, t.buttonWidth);
    Add(sig, t.buttonHeight);
    AddButtons(sig, t.buttons);
  }
  return sig;
}

// The bitmap of a picture the host could read: 32 bits a pixel, rows from the top.
HBITMAP PictureBitmap(const ButtonView& b, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top, as b.picture's do; with a positive one the
  // picture would stand on its head.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* out = static_cast<std::uint32_t*>(bits);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The bitmap has the size of the bar's image list, not of this picture. A smaller picture is
      // filled up with the face colour at the right and below, a larger one is cut; the bounds
      // test below also keeps the index inside b.picture.
      COLORREF c = face;
      if (x < b.pictureWidth && y < b.pictureHeight)
        c = b.picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.pictureWidth) +
                      static_cast<std::size_t>(x)];
      if (c == kTransparent) c = face;
      // A COLORREF holds red in its lowest byte, a 32-bit DIB pixel holds blue there, so the two
      // change places: RGB(1, 2, 3) is 0x030201 as a COLORREF and is written as 0x010203.
      out[y * width + x] = (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
                           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
    }
  }
  return bitmap;
}

// PictureBitmap indexes the pixels by width and height, so the count must match them exactly: a 16
// by 16 picture needs 256. A button that fails this is shown with its caption alone.
bool Readable(const ButtonView& b) {
  return b.hasPicture && b.pictureWidth > 0 && b.pictureHeight > 0 &&
         b.picture.size() ==
             static_cast<std::size_t>(b.pictureWidth) * static_cast<std::size_t>(b.pictureHeight);
}

}  // namespace

// The simulator holds the state and the controls are a copy of it. Refresh reads the views and
// rebuilds what differs from the stored signatures; user actions come in through Message or
// Control, change the simulator, and show at a later sync. The window handles are borrowed, while
// the image lists and command ids must be freed here.
struct HostUi::Impl {
  // What a command id stands for: `button` decides whether Run clicks a toolbar button or a menu
  // item, and msgWndId says in which window.
  struct Command {
    bool button = false;
    long id = 0, msgWndId = 0;
  };
  struct Bar {
    HWND window = nullptr;
    // Owned by the bar: a toolbar does not destroy its image list, so each path that drops a Bar
    // has to.
    HIMAGELIST images = nullptr;
    std::vector<ButtonView> buttons;  // for the drop-downs
  };
  // The main window (msgWndId 0) or a message window, with what was drawn in it.
  struct Frame {
    HWND window = nullptr;
    long msgWndId = 0;
    std::u16string menusSig, barsSig;
    // The ids in Impl::commands that belong to this window, kept so that they can be erased when
    // its menus or bars are rebuilt or the window goes.
    std::vector<WORD> commands;
    std::vector<Bar> bars;
    HWND fields[4] = {};  // message windows: to, cc, subject, body
    int top = 0;          // below the toolbars
  };

  Simulator& sim;
  HostLog log;
  Hooks hooks;
  // A map keeps references to its other entries good when one is erased; AttachMessageWindow
  // relies on that, holding a Frame while Refresh removes windows that are gone.
  std::map<HWND, Frame> frames;
  std::map<WORD, Command> commands;
  WORD nextCommand = kFirstCommand;
  HWND main = nullptr, tree = nullptr, view = nullptr, frame = nullptr, list = nullptr;
  std::u16string treeSig, listSig;
  bool syncing = false;  // the host itself is changing a control: its notifications are not the user's
  bool inMenu = false;   // a menu is open: its bar is not rebuilt under it
  // The controls' original procedures, to which ControlProc hands on what it does not keep; null
  // until the list class is registered or the tree is created.
  WNDPROC listBase = nullptr, treeBase = nullptr;

  static Impl* current;  // the controls' procedures report to it

  Impl(Simulator& s, HostLog l, Hooks h) : sim(s), log(std::move(l)), hooks(std::move(h)) {
    // The toolbar, list view and tree view classes must exist before any of them is created, and
    // before RegisterListClass copies the list view's.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&init);
    current = this;
  }
  ~Impl() {
    DropAll();
    // A later Impl may have taken over `current`; it must not be cut off when an older one goes.
    if (current == this) current = nullptr;
  }

  // Called from the catch blocks of procedures that Windows calls, through which no exception may
  // pass. The log may be empty or throw itself, so this function swallows whatever comes of it.
  void Failed(const char* what) noexcept {
    try {
      if (log) log(std::string("host: error in a window procedure: ") + what);
    } catch (...) {
      // Nothing more can be told.
    }
  }

  // --- commands ---------------------------------------------------------------------------------------

  WORD NewCommand(Frame& f, bool button, long id) {
    while (commands.count(nextCommand)) nextCommand = nextCommand >= 0x7FFF ? kFirstCommand : nextCommand + 1;
    // The loop has skipped the ids in use: with nextCommand at 100 and both 100 and 101 taken,
    // this is 102 and the next search begins at 103. After 0x7FFF the count returns to 100. Moving
    // on each time means a dropped id is not given out again until the count wraps, so a
    // kRunCommand still queued for it finds nothing.
    const WORD command = nextCommand;
    nextCommand = nextCommand >= 0x7FFF ? kFirstCommand : nextCommand + 1;
    commands[command] = Command{button, id, f.msgWndId};
    f.commands.push_back(command);
    return command;
  }

  void Run(WORD command) {
    auto it = commands.find(command);
    // The command was posted, so a rebuild may have dropped it in the meantime; it is then
    // ignored.
    if (it == commands.end()) return;
    // A copy, because the click can lead to a refresh that erases this very entry.
    const Command c = it->second;
    if (c.button)
      sim.ClickToolbarButtonById(c.id, c.msgWndId);
    else
      sim.ClickMenuItemById(c.id, c.msgWndId);
    if (hooks.acted) hooks.acted();
  }

  // --- menus ------------------------------------------------------------------------------------------

  HMENU Popup(Frame& f, const std::vector<MenuEntryView>& entries) {
    HMENU menu = CreatePopupMenu();
    for (const MenuEntryView& e : entries) {
      // Hidden entries are left out altogether, so positions in the Windows menu need not match
      // those in the view.
      if (!e.visible) continue;
      if (e.separator) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      UINT flags = MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED) | (e.checked ? MF_CHECKED : 0);
      // An entry with a submenu carries the submenu's handle where others carry a command id, so
      // it cannot be clicked itself. The submenu then belongs to its parent, and destroying the
      // bar destroys the whole tree of menus.
      if (!e.subItems.empty())
        AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(Popup(f, e.subItems)), W(e.caption));
      else
        AppendMenuW(menu, flags, NewCommand(f, false, e.id), W(e.caption));
    }
    return menu;
  }

  // Frees one kind and keeps the other, so rebuilding the menus leaves the ids that the toolbar
  // buttons already carry working, and the reverse. Ids no longer in `commands` also fall out of
  // the window's list.
  void DropCommands(Frame& f, bool buttons) {
    std::vector<WORD> kept;
    for (WORD c : f.commands) {
      auto it = commands.find(c);
      if (it != commands.end() && it->second.button == buttons)
        commands.erase(it);
      else if (it != commands.end())
        kept.push_back(c);
    }
    f.commands = std::move(kept);
  }

  void SyncMenus(Frame& f) {
    // Returns before the signature is compared, so a change made while a menu is open is not
    // marked as drawn and is picked up by a refresh after the menu closes.
    if (inMenu) return;
    std::vector<MenuView> menus = sim.Menus(f.msgWndId);
    if (!Changed(f.menusSig, MenusSig(menus))) return;
    // Must come before the new menus are built, or the ids just given to their entries would be
    // dropped with the old ones.
    DropCommands(f, false);
    HMENU bar = CreateMenu();
    for (const MenuView& m : menus)
      AppendMenuW(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(Popup(f, m.entries)), W(m.caption));
    // SetMenu does not destroy the menu it replaces. The old one is destroyed after the exchange,
    // so the window does not hold a dead handle in between.
    HMENU old = GetMenu(f.window);
    SetMenu(f.window, bar);
    if (old) DestroyMenu(old);
    DrawMenuBar(f.window);
  }

  // Alt and a menu's first letter opens it (the host's captions have no mnemonics).
  LRESULT MenuChar(HWND window, WPARAM wParam, LPARAM lParam) {
    // Answers for the menu bar alone; a key typed in the system menu or in an open popup is left
    // unmatched.
    if (HIWORD(wParam) & MF_SYSMENU || reinterpret_cast<HMENU>(lParam) != GetMenu(window))
      return MAKELRESULT(0, MNC_IGNORE);
    const auto key = std::towupper(static_cast<wint_t>(LOWORD(wParam)));
    const int count = GetMenuItemCount(GetMenu(window));
    for (int i = 0; i < count; ++i) {
      wchar_t text[128] = L"";
      GetMenuStringW(GetMenu(window), static_cast<UINT>(i), text, 128, MF_BYPOSITION);
      // MNC_EXECUTE takes the position in the bar, not an id. The first match wins: with "File"
      // before "Format", F opens "File".
      if (text[0] && std::towupper(static_cast<wint_t>(text[0])) == key) return MAKELRESULT(i, MNC_EXECUTE);
    }
    return MAKELRESULT(0, MNC_IGNORE);
  }

  // --- toolbars ---------------------------------------------------------------------------------------

  Bar MakeBar(Frame& f, const ToolbarView& t) {
    Bar bar;
    // A copy, because DropDown and InfoTip look buttons up long after the simulator's view has
    // gone.
    bar.buttons = t.buttons;
    // CCS_NOPARENTALIGN stops the toolbar from placing itself at the top of its parent, since
    // Layout stacks the bars. TBSTYLE_LIST puts the caption beside the picture, so it is left out
    // when the text goes below.
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (t.visible ? WS_VISIBLE : 0) | TBSTYLE_FLAT |
                        TBSTYLE_TOOLTIPS | (t.textBelow ? 0 : TBSTYLE_LIST) | CCS_NOPARENTALIGN |
                        CCS_NODIVIDER;
    bar.window = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", style, 0, 0, 100, 30, f.window, nullptr,
                                 ThisInstance(), nullptr);
    // The bar is still stored without a window; Layout and DropBars therefore test the handle.
    if (!bar.window) return bar;
    // The toolbar needs the structure's size before any button is added, to know which version of
    // it the caller uses.
    SendMessageW(bar.window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar.window, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    // An image list has one size for all its pictures, so the first readable one sets it for the
    // whole bar: after a 24 by 24 picture, a 16 by 16 one is padded to 24 by 24. Without a
    // readable picture it stays at 16 by 16.
    int width = 16, height = 16;
    for (const ButtonView& b : t.buttons) {
      if (Readable(b)) {
        width = static_cast<int>(b.pictureWidth);
        height = static_cast<int>(b.pictureHeight);
        break;
      }
    }
    bar.images = ImageList_Create(width, height, ILC_COLOR32, 4, 4);
    SendMessageW(bar.window, TB_SETBITMAPSIZE, 0, MAKELONG(width, height));
    SendMessageW(bar.window, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(bar.images));
    if (t.buttonWidth > 0 && t.buttonHeight > 0)
      SendMessageW(bar.window, TB_SETBUTTONSIZE, 0, MAKELONG(t.buttonWidth, t.buttonHeight));
    std::vector<TBBUTTON> buttons;
    for (const ButtonView& b : t.buttons) {
      TBBUTTON tb{};
      // Stays so when there is no readable picture; the zero of an empty TBBUTTON would show the
      // first image of the list instead.
      tb.iBitmap = I_IMAGENONE;
      if (b.separator) {
        tb.fsStyle = BTNS_SEP;
      } else {
        if (Readable(b)) {
          if (HBITMAP picture = PictureBitmap(b, width, height)) {
            // ImageList_Add copies the pixels, so the bitmap can be deleted at once.
            tb.iBitmap = ImageList_Add(bar.images, picture, nullptr);
            DeleteObject(picture);
          }
        }
        tb.idCommand = NewCommand(f, true, b.id);
        tb.fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT | (t.buttonWidth > 0 ? 0 : BTNS_AUTOSIZE);
        if (b.checkable) tb.fsStyle |= BTNS_CHECK;
        // With `popup` the whole button opens the menu; otherwise the button can be clicked and
        // just the arrow beside it opens the menu.
        if (!b.subButtons.empty()) tb.fsStyle |= b.popup ? BTNS_WHOLEDROPDOWN : BTNS_DROPDOWN;
        // Points into the caption held by `t`, which must stay unchanged until TB_ADDBUTTONSW
        // below has read it.
        tb.iString = reinterpret_cast<INT_PTR>(W(b.caption));
      }
      tb.fsState = static_cast<BYTE>((b.enabled ? TBSTATE_ENABLED : 0) | (b.checked ? TBSTATE_CHECKED : 0) |
                                     (b.visible ? 0 : TBSTATE_HIDDEN));
      buttons.push_back(tb);
    }
    SendMessageW(bar.window, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    SendMessageW(bar.window, TB_AUTOSIZE, 0, 0);
    return bar;
  }

  void DropBars(Frame& f) {
    for (Bar& b : f.bars) {
      // The window goes before the image list it draws from. It may already have been destroyed
      // along with its parent.
      if (IsWindow(b.window)) DestroyWindow(b.window);
      if (b.images) ImageList_Destroy(b.images);
    }
    f.bars.clear();
    DropCommands(f, true);
  }

  void SyncBars(Frame& f) {
    std::vector<ToolbarView> bars = sim.Toolbars(f.msgWndId);
    // A change in one button rebuilds all the window's bars, with new command ids; pointers from
    // FindButton are no good after that.
    if (!Changed(f.barsSig, ToolbarsSig(bars))) return;
    DropBars(f);
    for (const ToolbarView& t : bars) f.bars.push_back(MakeBar(f, t));
    // MakeBar creates each bar at a provisional place and size, and a new height moves everything
    // below it.
    Layout(f);
  }

  // Searches depth first, each button before its sub-buttons, and returns null when none has the
  // id. The pointer leads into the vector passed in and lasts as long as that does.
  const ButtonView* FindButton(const std::vector<ButtonView>& buttons, long id) {
    for (const ButtonView& b : buttons) {
      if (b.id == id) return &b;
      if (const ButtonView* sub = FindButton(b.subButtons, id)) return sub;
    }
    return nullptr;
  }

  // A button's tooltip (the toolbar asks in the text form of the window it reports to).
  void InfoTip(Frame& f, bool wide, LPARAM lParam) {
    // The two forms of the structure differ just in the type of the text pointer, so one cast
    // serves both, and `wide` decides how the text is written.
    auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(lParam);
    auto it = commands.find(static_cast<WORD>(tip->iItem));
    if (it == commands.end() || !tip->pszText || tip->cchTextMax <= 0) return;
    const ButtonView* b = nullptr;
    for (const Bar& bar : f.bars)
      if (!b) b = FindButton(bar.buttons, it->second.id);
    if (!b || b->tooltip.empty()) return;
    if (wide) {
      lstrcpynW(tip->pszText, W(b->tooltip), tip->cchTextMax);
    } else {
      auto* text = reinterpret_cast<char*>(tip->pszText);
      const int n =
          WideCharToMultiByte(CP_ACP, 0, W(b->tooltip), -1, text, tip->cchTextMax, nullptr, nullptr);
      // The conversion returns 0 when the text does not fit and may then leave no terminator, so
      // the last place of the buffer is made one.
      if (n == 0) text[tip->cchTextMax - 1] = '\0';
    }
  }

  // A drop-down button's sub-buttons as a menu under it.
  bool DropDown(Frame& f, const NMTOOLBARW& nm) {
    auto it = commands.find(static_cast<WORD>(nm.iItem));
    if (it == commands.end()) return false;
    const ButtonView* b = nullptr;
    for (const Bar& bar : f.bars)
      if (!b) b = FindButton(bar.buttons, it->second.id);
    if (!b || b->subButtons.empty()) return false;
    HMENU menu = CreatePopupMenu();
    std::vector<WORD> made;
    for (const ButtonView& sub : b->subButtons) {
      if (!sub.visible) continue;
      if (sub.separator) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      // Registered as a button command of the window, since Run looks the id up after this
      // function has returned; DropCommands frees it when the bars are next dropped.
      const WORD command = NewCommand(f, true, sub.id);
      made.push_back(command);
      AppendMenuW(menu, MF_STRING | (sub.enabled ? MF_ENABLED : MF_GRAYED) | (sub.checked ? MF_CHECKED : 0),
                  command, W(sub.caption));
    }
    RECT r = nm.rcButton;
    // The button's rectangle is in the toolbar's coordinates, while TrackPopupMenu wants those of
    // the screen; the RECT is converted as two points.
    MapWindowPoints(nm.hdr.hwndFrom, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // The menu runs its own message loop, in which the refresh timer can rebuild the bars, so `b`
    // must not be used after this call. TPM_RETURNCMD gives back the chosen id instead of sending
    // WM_COMMAND, and 0 when the menu is dismissed.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                         r.left, r.bottom, 0, f.window, nullptr));
    DestroyMenu(menu);
    if (chosen) PostMessageW(f.window, kRunCommand, chosen, 0);
    return true;
  }

  // --- layout -----------------------------------------------------------------------------------------

  void Layout(Frame& f) {
    // Stacks the visible bars from the top and shares out the rest. In a client area of 1000 by
    // 700 with one bar 40 high, the tree gets 200 by 660 at (0, 40) and the view 800 by 660 at
    // (200, 40).
    RECT client{};
    GetClientRect(f.window, &client);
    const int width = client.right, height = client.bottom;
    int y = 0;
    for (Bar& b : f.bars) {
      if (!b.window || !IsWindowVisible(b.window)) continue;
      // Lets the toolbar settle its own height, which is then measured and kept while the width is
      // set to the window's.
      SendMessageW(b.window, TB_AUTOSIZE, 0, 0);
      RECT r{};
      GetWindowRect(b.window, &r);
      const int h = r.bottom - r.top;
      SetWindowPos(b.window, nullptr, 0, y, width, h, SWP_NOZORDER | SWP_NOACTIVATE);
      y += h;
    }
    f.top = y;
    const int rest = std::max(height - y, 0);
    if (f.msgWndId == 0) {
      if (tree) MoveWindow(tree, 0, y, kTreeWidth, rest, TRUE);
      if (view) MoveWindow(view, kTreeWidth, y, std::max(width - kTreeWidth, 0), rest, TRUE);
      // Placed at 0, 0 with the view's size, because these coordinates count from each window's
      // own parent and not from the main window.
      if (frame) MoveWindow(frame, 0, 0, std::max(width - kTreeWidth, 0), rest, TRUE);
      if (list) MoveWindow(list, 0, 0, std::max(width - kTreeWidth, 0), rest, TRUE);
      return;
    }
    // Three rows of 22, then the body takes what is left: with the bars ending at 30 in a window
    // 400 high, the rows start at 30, 52 and 74, and the body at 96 with a height of 304.
    for (int i = 0; i < 3; ++i)
      if (f.fields[i]) MoveWindow(f.fields[i], 0, y + i * kFieldHeight, width, kFieldHeight, TRUE);
    if (f.fields[3])
      MoveWindow(f.fields[3], 0, y + 3 * kFieldHeight, width, std::max(rest - 3 * kFieldHeight, 0), TRUE);
  }

  // --- message windows' fields ------------------------------------------------------------------------

  void MakeFields(Frame& f, MsgWndKind kind) {
    const DWORD readOnly = kind == MsgWndKind::Read ? ES_READONLY : 0;
    for (int i = 0; i < 4; ++i) {
      DWORD style = WS_CHILD | WS_VISIBLE | readOnly;
      style |= i == 3 ? (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL) : ES_AUTOHSCROLL;
      // The field's id goes in the menu parameter, as for any child window; it comes back in the
      // low word of WM_COMMAND, where FieldEdited uses it.
      f.fields[i] = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, 100, kFieldHeight, f.window,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFieldIds[i])),
                                    ThisInstance(), nullptr);
      SendMessageW(f.fields[i], WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    }
  }

  void SyncFields(Frame& f) {
    std::optional<MsgWndView> w = sim.MessageWindow(f.msgWndId);
    if (!w) return;
    const std::u16string* texts[4] = {&w->to, &w->cc, &w->subject, &w->body};
    // SetWindowTextW can send EN_CHANGE before it returns; the flag keeps Message from taking that
    // for typing and writing the text back to the simulator.
    syncing = true;
    for (int i = 0; i < 4; ++i) {
      // Setting a text puts the caret back to the start, so a field that already matches is left
      // alone; otherwise each timer tick would disturb the user's typing.
      if (f.fields[i] && TextOf(f.fields[i]) != *texts[i]) SetWindowTextW(f.fields[i], W(*texts[i]));
    }
    syncing = false;
  }

  // What the user types in a field is the window's text.
  void FieldEdited(Frame& f, WORD id) {
    for (int i = 0; i < 4; ++i) {
      if (kFieldIds[i] != id || !f.fields[i]) continue;
      std::u16string text = TextOf(f.fields[i]);
      if (i == 0) sim.SetWindowTo(f.msgWndId, std::move(text));
      if (i == 1) sim.SetWindowCc(f.msgWndId, std::move(text));
      if (i == 2) sim.SetWindowSubject(f.msgWndId, std::move(text));
      if (i == 3) sim.SetWindowBody(f.msgWndId, std::move(text));
    }
  }

  // --- folder tree and message list -------------------------------------------------------------------

  void SyncTree() {
    if (!tree) return;
    std::vector<FolderView> folders = sim.FolderTree();
    syncing = true;
    if (Changed(treeSig, RowsSig(folders))) {
      SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
      std::vector<HTREEITEM> parents;
      for (const FolderView& f : folders) {
        // `parents` is the path to the last item, one handle a level. For depths 0, 1, 2, 1 it is
        // cut to one handle at the last folder, which so hangs under the first; depth 0 empties it
        // and gives the root. The folders must therefore come with each parent before its
        // children.
        parents.resize(static_cast<std::size_t>(std::max(f.depth, 0)));
        TVINSERTSTRUCTW insert{};
        insert.hParent = parents.empty() ? TVI_ROOT : parents.back();
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        insert.item.pszText = const_cast<wchar_t*>(W(f.name));
        // The folder id travels with the item; SelectTreeItem and the selection notification in
        // Message both read it back from here.
        insert.item.lParam = f.id;
        insert.item.state = insert.item.stateMask = TVIS_EXPANDED;
        auto item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        parents.push_back(item);
      }
      // Expanded once their children are there.
      for (HTREEITEM item : parents)
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    }
    // Done at each sync, also when the rows are unchanged, since the current folder is not part of
    // their signature. It stays inside `syncing` so that the notification does not select the
    // folder again.
    SelectTreeItem(sim.CurrentFolderId());
    syncing = false;
  }

  void SelectTreeItem(int folderId) {
    // Walks the tree with a stack of its own: the inner loop goes along siblings and each first
    // child is kept for later. An empty tree gives a null root and ends at once; an unknown folder
    // leaves the selection as it is.
    std::vector<HTREEITEM> pending{
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
    while (!pending.empty()) {
      HTREEITEM item = pending.back();
      pending.pop_back();
      for (; item; item = reinterpret_cast<HTREEITEM>(
                       SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMW data{};
        data.mask = TVIF_PARAM | TVIF_HANDLE;
        data.hItem = item;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        if (data.lParam == folderId) {
          if (reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) != item)
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
          return;
        }
        if (HTREEITEM child = reinterpret_cast<HTREEITEM>(
                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))))
          pending.push_back(child);
      }
    }
  }

  void SyncList() {
    // The messages sent to the list below pass through Control, which calls this method again for
    // some of them; `syncing` stops that recursion.
    if (!list || syncing) return;
    std::vector<MessageView> items = sim.MessageList();
    syncing = true;
    if (Changed(listSig, RowsSig(items))) {
      SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
      for (std::size_t i = 0; i < items.size(); ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(W(items[i].subject));
        item.lParam = items[i].id;
        const auto at =
            static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMW from{};
        from.iSubItem = 1;
        from.pszText = const_cast<wchar_t*>(W(items[i].from));
        SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&from));
      }
    }
    // The host's selection is the control's; its first message has the focus.
    bool first = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // If rows 1 and 3 are selected, row 1 gets both bits, row 3 just the selected one, and the
      // other rows get 0.
      const UINT wanted = items[i].selected ? (LVIS_SELECTED | (first ? LVIS_FOCUSED : 0)) : 0;
      if (items[i].selected) first = false;
      const UINT mask = LVIS_SELECTED | LVIS_FOCUSED;
      const auto now = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, i, mask));
      if ((now & mask) == wanted) continue;
      LVITEMW state{};
      // The mask names both bits, so that a wanted state of 0 clears them rather than changing
      // nothing.
      state.stateMask = mask;
      state.state = wanted;
      SendMessageW(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
    }
    syncing = false;
  }

  // A mouse click in the list selects what the control now selects.
  void ListClicked() {
    std::vector<int> ids;
    for (int i = -1; (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = i;
      SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      ids.push_back(static_cast<int>(item.lParam));
    }
    if (ids != sim.SelectedMessages()) sim.SelectMessages(ids);
  }

  // --- all ---------------------------------------------------------------------------------------------

  Frame& AddFrame(HWND window, long msgWndId) {
    Frame& f = frames[window];
    f.window = window;
    f.msgWndId = msgWndId;
    // The host's classes paint no background of their own.
    SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetSysColorBrush(COLOR_BTNFACE)));
    return f;
  }

  void Refresh() {
    if (syncing) return;
    for (auto it = frames.begin(); it != frames.end();) {
      Frame& f = it->second;
      // The main window has id 0 and goes only with its window; a message window also goes when
      // the simulator no longer knows its id.
      const bool gone = !IsWindow(f.window) || (f.msgWndId && !sim.MessageWindow(f.msgWndId));
      if (gone) {
        for (Bar& b : f.bars)
          if (b.images) ImageList_Destroy(b.images);
        for (WORD c : f.commands) commands.erase(c);
        it = frames.erase(it);
        continue;
      }
      SyncMenus(f);
      SyncBars(f);
      if (f.msgWndId) SyncFields(f);
      ++it;
    }
    SyncTree();
    SyncList();
  }

  // Destroys toolbars where their window still stands and otherwise frees just the image lists.
  // With the handles cleared and no frames left, a later Refresh has nothing to do.
  void DropAll() {
    for (auto& [window, f] : frames) {
      if (IsWindow(window)) {
        KillTimer(window, kRefreshTimer);
        DropBars(f);
      } else {
        for (Bar& b : f.bars)
          if (b.images) ImageList_Destroy(b.images);
      }
    }
    frames.clear();
    commands.clear();
    main = tree = view = frame = list = nullptr;
  }

  // True means that the message is dealt with and `result` holds the answer; false leaves it to
  // the caller, even where something was done here, as for WM_SIZE.
  bool Message(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    auto it = frames.find(window);
    Frame* f = it == frames.end() ? nullptr : &it->second;
    switch (msg) {
      case WM_ENTERMENULOOP:
        inMenu = true;
        return false;
      case WM_EXITMENULOOP:
        inMenu = false;
        return false;
      case WM_MENUCHAR:
        if (!f) return false;
        result = MenuChar(window, wParam, lParam);
        return true;
      case WM_SIZE:
        if (f) Layout(*f);
        return false;
      case kRunCommand:
        Run(static_cast<WORD>(wParam));
        result = 0;
        return true;
      case WM_COMMAND:
        if (!f) return false;
        // A control's notification carries its handle in lParam, which a menu command does not.
        // The message is taken even while syncing, though the simulator is then not told.
        if (HIWORD(wParam) == EN_CHANGE && lParam) {
          if (!syncing && f->msgWndId) FieldEdited(*f, LOWORD(wParam));
          result = 0;
          return true;
        }
        if (commands.count(LOWORD(wParam))) {
          // A toolbar is still inside its own procedure when this arrives, and running the command
          // now could rebuild the bars and destroy it there.
          PostMessageW(window, kRunCommand, LOWORD(wParam), 0);
          result = 0;
          return true;
        }
        return false;
      case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (f && hdr->code == TBN_DROPDOWN) {
          if (DropDown(*f, *reinterpret_cast<const NMTOOLBARW*>(lParam))) {
            result = TBDDRET_DEFAULT;
            return true;
          }
          return false;
        }
        if (f && (hdr->code == TBN_GETINFOTIPW || hdr->code == TBN_GETINFOTIPA)) {
          InfoTip(*f, hdr->code == TBN_GETINFOTIPW, lParam);
          // The text was written into the toolbar's own buffer, so no result needs to be returned.
          return false;
        }
        if (syncing) return false;
        if (hdr->hwndFrom == list && hdr->code == NM_CLICK) {
          ListClicked();
          if (hooks.acted) hooks.acted();
        } else if (hdr->hwndFrom == tree && (hdr->code == TVN_SELCHANGEDW || hdr->code == TVN_SELCHANGEDA)) {
          const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
          // TVC_UNKNOWN marks a change made by neither mouse nor keyboard. The comparison skips a
          // folder that is current already.
          if (nm->action != TVC_UNKNOWN && nm->itemNew.lParam != sim.CurrentFolderId()) {
            sim.SelectFolder(static_cast<int>(nm->itemNew.lParam));
            if (hooks.acted) hooks.acted();
          }
        }
        return false;
      }
      default:
        return false;
    }
  }

  // The controls' own procedures: the host sees their keys first (and keeps them, as its own windows
  // do); the list answers its questions from the simulator's current state.
  LRESULT Control(WNDPROC base, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!syncing) {
      if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        // The hook may change the selection, so the list is synced after it. WM_KEYDOWN then ends
        // here and the control does not act on it as well; WM_SYSKEYDOWN goes on, so that Alt
        // still reaches the menus.
        if (hooks.key) hooks.key(window, msg, wParam, lParam);
        if (msg == WM_KEYDOWN) {
          SyncList();
          return 0;
        }
      }
      // Whoever asks the list for its count or next item gets the simulator's present state, not
      // that of the last timer tick.
      if (window == list && (msg == LVM_GETITEMCOUNT || msg == LVM_GETNEXTITEM)) SyncList();
    }
    return CallWindowProcW(base, window, msg, wParam, lParam);
  }

  // The member pointer selects the original procedure, so the list and the tree each get a static
  // function of their own from the same code.
  template <WNDPROC Impl::*Base>
  static LRESULT CALLBACK ControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl* self = current;
    // A control can outlive the Impl or get a message before its base procedure is known; the
    // default procedure answers then.
    if (!self || !(self->*Base)) return DefWindowProcW(window, msg, wParam, lParam);
    try {
      return self->Control(self->*Base, window, msg, wParam, lParam);
    } catch (const std::exception& e) {
      self->Failed(e.what());
    } catch (...) {
      self->Failed("unknown exception");
    }
    return 0;
  }

  static void CALLBACK RefreshTimer(HWND, UINT, UINT_PTR, DWORD) {
    Impl* self = current;
    if (!self) return;
    try {
      self->Refresh();
    } catch (const std::exception& e) {
      self->Failed(e.what());
    } catch (...) {
      self->Failed("unknown exception");
    }
  }

  // "ATL:SysListView32": the common controls' list view under the host's name, its procedure first.
  void RegisterListClass() {
    if (listBase) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(nullptr, WC_LISTVIEWW, &wc)) throw std::runtime_error("no list view class");
    // Stored before any list exists, because the first messages reach ControlProc while the window
    // is still being created.
    listBase = wc.lpfnWndProc;
    wc.lpfnWndProc = &ControlProc<&Impl::listBase>;
    // The rest of `wc` stays as the list view's own, above all its extra window bytes, which its
    // procedure counts on.
    wc.hInstance = ThisInstance();
    wc.lpszClassName = kListViewClassW;
    // The class can still be registered from an earlier HostUi, since UnregisterClassW fails while
    // a window of the class exists.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw std::runtime_error("cannot register the window class \"ATL:SysListView32\"");
  }
};

HostUi::Impl* HostUi::Impl::current = nullptr;

HostUi::HostUi(Simulator& simulator, HostLog log, Hooks hooks)
    : impl_(std::make_unique<Impl>(simulator, std::move(log), std::move(hooks))) {}

HostUi::~HostUi() {
  // Runs before impl_ is destroyed; a listBase that is set shows that this object went through the
  // registration.
  if (impl_->listBase) UnregisterClassW(kListViewClassW, ThisInstance());
}

bool HostUi::Real() {
  return true;
}

void HostUi::AttachMain(HWND main) {
  impl_->main = main;
  impl_->AddFrame(main, 0);
  // The timer's procedure is called from the thread's message loop, so periodic refreshes happen
  // just while messages are being pumped.
  SetTimer(main, kRefreshTimer, kRefreshPeriod, &Impl::RefreshTimer);
}

HWND HostUi::CreateListView(HWND parent) {
  // Must come first: the window below is created from the class this registers.
  impl_->RegisterListClass();
  HWND list = CreateWindowExW(0, kListViewClassW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                              0, 0, 100, 100, parent, nullptr, ThisInstance(), nullptr);
  if (!list) throw std::runtime_error("cannot create the window \"ATL:SysListView32\"");
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  const wchar_t* titles[] = {L"Subject", L"From"};
  const int widths[] = {320, 200};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(titles[i]);
    column.cx = widths[i];
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  return list;
}

HWND HostUi::CreateTreeView(HWND parent) {
  HWND tree = CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
      WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 0, 100,
      100, parent, nullptr, ThisInstance(), nullptr);
  if (!tree) throw std::runtime_error("cannot create the window \"SysTreeView32\"");
  // The tree keeps its standard class name, so its procedure can be replaced after creation; the
  // call returns the old one, which ControlProc needs.
  impl_->treeBase = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Impl::ControlProc<&Impl::treeBase>)));
  return tree;
}

void HostUi::ContentCreated(HWND tree, HWND view, HWND frame, HWND list) {
  impl_->tree = tree;
  impl_->view = view;
  impl_->frame = frame;
  impl_->list = list;
  for (HWND w : {view, frame})
    SetClassLongPtrW(w, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetSysColorBrush(COLOR_WINDOW)));
  // Without AttachMain there is no frame to lay out, and the handles are simply kept.
  if (auto it = impl_->frames.find(impl_->main); it != impl_->frames.end()) impl_->Layout(it->second);
  impl_->Refresh();
}

void HostUi::AttachMessageWindow(HWND window, long msgWndId) {
  // A second call for the same window would otherwise create a second set of fields over the
  // first.
  if (impl_->frames.count(window)) return;
  std::optional<MsgWndView> view = impl_->sim.MessageWindow(msgWndId);
  if (!view) return;
  Impl::Frame& f = impl_->AddFrame(window, msgWndId);
  impl_->MakeFields(f, view->kind);
  impl_->Refresh();
  // Needed besides the layout in SyncBars, which does not run for a window without toolbars and
  // would leave its fields at their provisional size.
  impl_->Layout(f);
}

void HostUi::Detach() {
  impl_->DropAll();
}

void HostUi::Refresh() {
  impl_->Refresh();
}

bool HostUi::Message(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return impl_->Message(window, msg, wParam, lParam, result);
}

}  // namespace sim
