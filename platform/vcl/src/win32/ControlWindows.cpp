// The controls' windows on Windows: fonts, colours, the stretched picture and the HTML label's drawing.
#include <map>
#include <vector>

#include "../ControlWindows.h"
#include "vcl/Forms.h"

namespace vcl::detail {
namespace {

// Gives control windows their appearance on Windows: colours, fonts, stretched pictures and HTML
// text with clickable links. PlatformMessage returns true with result filled in when it has dealt
// with a message, and false to leave it to further handling. Painting an HTML label records the
// rectangle of each link under its window handle; a later button release is matched against those
// rectangles, and they are dropped when the window goes. Background brushes are shared through a
// cache, while a font made by ApplyFont stays with the caller until ReleaseFont.
COLORREF ColorOf(int color) {
  // A colour with the high bit set names a system colour.
  if (color < 0) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color);
}

// Solid brushes by colour, kept for the module's life (a few colours at most).
class Brushes {
 public:
  Brushes() = default;
  // A copy would hold the same handles and delete them a second time.
  Brushes(const Brushes&) = delete;
  Brushes& operator=(const Brushes&) = delete;
  ~Brushes() {
    for (auto& [color, brush] : brushes_) DeleteObject(brush);
  }
  // A new colour first gets a null entry, and the reference stores the created brush in it. The
  // cache keeps ownership, so callers must not delete what they get.
  HBRUSH Of(COLORREF color) {
    HBRUSH& brush = brushes_[color];
    if (!brush) brush = CreateSolidBrush(color);
    return brush;
  }

 private:
  std::map<COLORREF, HBRUSH> brushes_;
};
Brushes& BrushCache() {
  static Brushes brushes;
  return brushes;
}

// The two flags can only add to the font's own style. The caller owns the handle and has to delete
// it.
HFONT MakeFont(const TFont& font, bool bold, bool underline) {
  return CreateFontA(font.Height, 0, 0, 0, bold || font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                     font.Style.Contains(fsItalic), underline || font.Style.Contains(fsUnderline),
                     font.Style.Contains(fsStrikeOut), DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
}

// The colour a control shows behind its text: its own, or its parent's for a transparent label.
COLORREF BackgroundOf(TControl& control) {
  TControl* c = &control;
  if (auto* label = dynamic_cast<TLabel*>(c); label && label->Transparent && c->Parent()) c = c->Parent();
  return ColorOf(c->Color());
}

void PaintPicture(TImage& image, HDC dc, const RECT& client) {
  const TBitmap& picture = image.Picture();
  if (picture.Empty()) return;
  std::vector<DWORD> pixels;
  pixels.reserve(picture.Scan().size());
  // COLORREF is 0x00BBGGRR; a 32-bit DIB pixel is 0x00RRGGBB.
  for (COLORREF c : picture.Scan()) pixels.push_back(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture.Width();
  info.bmiHeader.biHeight = -picture.Height();  // top-down rows
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a row needs no alignment padding, so the packed pixel vector can be handed over as
  // it is.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  const int width = image.Stretch ? client.right : picture.Width();
  const int height = image.Stretch ? client.bottom : picture.Height();
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, 0, 0, width, height, 0, 0, picture.Width(), picture.Height(), pixels.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}

// Where each link of an HTML label was drawn, for the clicks.
std::map<HWND, std::vector<std::pair<RECT, int>>>& LinkAreas() {
  static std::map<HWND, std::vector<std::pair<RECT, int>>> areas;
  return areas;
}

void PaintHtml(THTMLLabel& label, HDC dc, const RECT& client) {
  const TFont& font = label.EffectiveFont();
  // Indexed by bold, then by link: a bold link uses fonts[1][1], which is also underlined.
  HFONT fonts[2][2] = {{MakeFont(font, false, false), MakeFont(font, false, true)},
                       {MakeFont(font, true, false), MakeFont(font, true, true)}};
  HGDIOBJ old = SelectObject(dc, fonts[0][0]);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SetBkMode(dc, TRANSPARENT);
  auto& areas = LinkAreas()[label.Handle()];
  // Each paint rebuilds the list; otherwise links from an earlier document would stay clickable.
  areas.clear();
  int y = 0;
  for (const html::Paragraph& paragraph : label.Document().paragraphs) {
    for (const html::Line& line : paragraph.lines) {
      // Each line is measured before it is drawn, because centred and right-aligned text needs the
      // total width to find its start. In a client width of 200, a line of 80 starts at 60 when
      // centred and at 120 when right-aligned.
      int width = 0;
      std::vector<int> widths;
      for (const html::Run& run : line.runs) {
        SelectObject(dc, fonts[run.bold][run.link >= 0]);
        SIZE size{};
        GetTextExtentPoint32A(dc, run.text.c_str(), static_cast<int>(run.text.size()), &size);
        widths.push_back(size.cx);
        width += size.cx;
      }
      int x = paragraph.align == html::Align::Center  ? (client.right - width) / 2
              : paragraph.align == html::Align::Right ? client.right - width
                                                      : 0;
      for (size_t i = 0; i < line.runs.size(); ++i) {
        const html::Run& run = line.runs[i];
        SelectObject(dc, fonts[run.bold][run.link >= 0]);
        SetTextColor(dc, run.link >= 0 ? RGB(0, 0, 0xCC) : ColorOf(font.Color));
        TextOutA(dc, x, y, run.text.c_str(), static_cast<int>(run.text.size()));
        if (run.link >= 0) areas.push_back({RECT{x, y, x + widths[i], y + metrics.tmHeight}, run.link});
        x += widths[i];
      }
      // The height comes from the plain font for all lines. At 16 pixels, a two-line paragraph
      // puts the next one at 2 * 16 + 8 = 40.
      y += metrics.tmHeight;
    }
    y += metrics.tmHeight / 2;  // between paragraphs
  }
  // A font still selected into a device context cannot be deleted properly, so the old one goes
  // back first.
  SelectObject(dc, old);
  for (auto& pair : fonts)
    for (HFONT f : pair) DeleteObject(f);
}

}  // namespace

bool PlatformMessage(TControl& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND hwnd = control.Handle();
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, BrushCache().Of(BackgroundOf(control)));
      result = 1;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // This message reaches the parent, and lParam names the child being drawn. A child that is
      // not one of the library's controls gives null and is shown in black on the parent's colour.
      TControl* child = TControl::FromHandle(reinterpret_cast<HWND>(lParam));
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      const bool link = dynamic_cast<TLinkLabel*>(child) != nullptr;
      SetTextColor(dc, link ? RGB(0, 0, 0xCC) : ColorOf(child ? child->EffectiveFont().Color : 0));
      // The system uses the brush after this returns, so it has to be a cached one and not a
      // temporary.
      result =
          reinterpret_cast<LRESULT>(BrushCache().Of(child ? BackgroundOf(*child) : ColorOf(control.Color())));
      return true;
    }
    case WM_PAINT: {
      auto* image = dynamic_cast<TImage*>(&control);
      auto* html = dynamic_cast<THTMLLabel*>(&control);
      // This has to come before BeginPaint, which marks the window as painted and would leave
      // later handling nothing to draw.
      if (!image && !html) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      if (image) PaintPicture(*image, dc, client);
      if (html) PaintHtml(*html, dc, client);
      EndPaint(hwnd, &ps);
      result = 0;
      return true;
    }
    case WM_LBUTTONUP:
      if (auto* html = dynamic_cast<THTMLLabel*>(&control)) {
        // The casts through short keep the sign: 0xFFFF is -1, a point just outside the window,
        // not 65535.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        for (const auto& [area, link] : LinkAreas()[hwnd])
          if (PtInRect(&area, at)) html->ClickLink(static_cast<size_t>(link));
        result = 0;
        return true;
      }
      return false;
    case WM_NCDESTROY:
      // Windows can reuse a handle, and a new window must not inherit old link areas. Returning
      // false lets the message continue.
      LinkAreas().erase(hwnd);
      return false;
    default:
      return false;
  }
}

void ApplyFont(TControl& control, HANDLE& font) {
  const TFont& f = control.EffectiveFont();
  // WM_SETFONT does not transfer ownership, so the font has to outlive its use by the window. The
  // old value of the handle is overwritten without being freed; release it first.
  font = MakeFont(f, false, dynamic_cast<TLinkLabel*>(&control) != nullptr);
  SendMessageA(control.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void ReleaseFont(HANDLE& font) {
  if (font) DeleteObject(font);
  font = nullptr;
}

RECT TopLevelRect(DWORD style, DWORD exStyle, int clientWidth, int clientHeight, bool center) {
  RECT r{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // The adjusted rectangle grows outward from 0,0, so its left and top can be negative and only
  // its size is used. With 8-pixel borders, a client width of 400 becomes 416, and centring on a
  // 1920-pixel screen gives left 752.
  const int width = r.right - r.left, height = r.bottom - r.top;
  int left = 0, top = 0;
  if (center) {
    left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  return RECT{left, top, left + width, top + height};
}

}  // namespace vcl::detail
