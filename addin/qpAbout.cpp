// The about box: its form's handlers, the library's version text and the modal showing over the host.
#include "quillpost/qpAbout.h"

#include <ctime>
#include <vector>

#include <qp/com/server.h>
#include <qp/com/unique.h>

#include "quillpost/uConsts.h"
#include "vcl/TypInfo.h"

namespace quillpost {
namespace {

// Fills the about box and runs it modally over the host's window. ShowAboutBox creates the form,
// swaps in the first-start note if needed, and keeps the application window disabled while the
// dialog is up. The form's create handler sets the version, year and page addresses. The version
// comes from the module's own file, with a fixed text when a lookup step fails.
std::string Ansi(const char16_t* text) {
  const auto* wide = reinterpret_cast<LPCWSTR>(text);
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // tm_year counts from 1900, so 124 gives 2024; the fixed year covers a failed conversion.
  return local ? local->tm_year + 1900 : 1970;
}

}  // namespace

TfrmAbout::TfrmAbout(vcl::TComponent* owner) : vcl::TForm(owner) {}

// The stored form finds components and handlers by these strings, so a name changed here must
// change there too.
void TfrmAbout::DescribeClass(vcl::TClassBuilder<TfrmAbout>& c) {
  c.Field("Image", &TfrmAbout::Image);
  c.Field("pnlProductName", &TfrmAbout::pnlProductName);
  c.Field("lblProductName", &TfrmAbout::lblProductName);
  c.Field("pnlVersion", &TfrmAbout::pnlVersion);
  c.Field("ElLabel1", &TfrmAbout::ElLabel1);
  c.Field("lblVersion2", &TfrmAbout::lblVersion2);
  c.Field("ElHTMLLabel1", &TfrmAbout::ElHTMLLabel1);
  c.Field("lblSupport", &TfrmAbout::lblSupport);
  c.Field("lblHomePage", &TfrmAbout::lblHomePage);
  c.Field("lblCopy", &TfrmAbout::lblCopy);
  c.Field("btnOK", &TfrmAbout::btnOK);
  c.Method("FormCreate", &TfrmAbout::FormCreate);
  c.Method("ElHTMLLabel1LinkClick", &TfrmAbout::ElHTMLLabel1LinkClick);
}

void TfrmAbout::Loaded() {
  vcl::TForm::Loaded();
  // A soft vertical blend from white to the panels' blue, stretched over the whole form.
  if (!Image) return;
  vcl::TBitmap& picture = Image->Picture();
  picture.SetSize(1, 64);
  for (int y = 0; y < 64; ++y) {
    // Scales rows 0..63 to 0..255: row 32 gives 129 and red 224, and row 63 gives 255 and exactly
    // the end colour.
    const int f = y * 255 / 63;
    const int r = 255 - (255 - 0xC1) * f / 255, g = 255 - (255 - 0xD0) * f / 255,
              b = 255 - (255 - 0xE5) * f / 255;
    picture.SetPixel(0, y, RGB(r, g, b));
  }
}

void TfrmAbout::FormCreate(vcl::TObject*) {
  lblVersion2->SetCaption(GetModuleVersionText());
  // The stored caption is itself the format pattern and is overwritten by the result.
  lblCopy->SetCaption(vcl::Format(lblCopy->Caption(), std::to_string(CurrentYear())));
  lblHomePage->SetURL(kHomePageURL);
  lblSupport->SetURL(kSupportURL);
}

void TfrmAbout::ElHTMLLabel1LinkClick(vcl::TObject*, std::string HRef) {
  vcl::ShellOpenURL(vcl::Application().Handle(), HRef);
}

std::string GetModuleVersionText() {
  const std::string path = qp::com::ThisModuleFileName();
  DWORD handle = 0;
  const DWORD size = path.empty() ? 0 : GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return kUnknownVersionText;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoA(path.c_str(), handle, size, data.data())) return kUnknownVersionText;
  // Points into data after the query, so the buffer must outlive its use.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO))
    return kUnknownVersionText;
  // Each DWORD packs two 16-bit parts, high word first: 0x00010002 gives "1.2".
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
         "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

void ShowAboutBox(const TOptions& options) {
  vcl::TOwned<TfrmAbout> form = vcl::Create<TfrmAbout>(&vcl::Application());
  if (!options.NotFirstStart()) form->ElHTMLLabel1->SetCaption(Ansi(kFirstStartNote));
  // Read before the window is disabled and the dialog takes the focus.
  const HWND focus = GetFocus();
  const HWND application = vcl::Application().Handle();
  const bool wasEnabled = application && IsWindowEnabled(application);
  if (wasEnabled) EnableWindow(application, FALSE);
  // The host gets its state back also when showing failed.
  const auto restore = qp::com::MakeScopeExit([&] {
    if (application && IsWindow(application)) {
      // A window that was already disabled stays disabled.
      if ((IsWindowEnabled(application) != FALSE) != wasEnabled) EnableWindow(application, wasEnabled);
      if (GetActiveWindow() != application) SetActiveWindow(application);
    }
    // Comes last because activating the application window can move the focus.
    if (focus && IsWindow(focus)) SetFocus(focus);
  });
  form->ShowModal();
}

}  // namespace quillpost
