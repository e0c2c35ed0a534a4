// The application object's command-bar builders: which host toolbar a toolbar component fills, and which
// host menu each top-level entry of a menu bar component stands for.
#include <winapi.h>

#include "qp/com/strings.h"
#include "zeb/Application.h"
#include "zeb/Menubars.h"

namespace zeb {

using oeapi::HostMenu;
using oeapi::IOEToolbar;
using qp::com::ComPtr;

namespace {

// A new main-window toolbar object; EOleSysError when the host has none to give.
ComPtr<IOEToolbar> NewMainToolbar() {
  // One HRESULT carries both steps: the class is created only when its ProgID resolves, and a
  // failure of either reaches the throw below.
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(qp::com::Ole(oeapi::kOEToolbarProgID), &clsid);
  ComPtr<IOEToolbar> toolbar;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, oeapi::IID_IOEToolbar, toolbar.put_void());
  // A call that succeeds but leaves the pointer null also counts as a failure, reported as
  // E_NOINTERFACE because hr itself holds no error then.
  if (FAILED(hr) || !toolbar)
    throw vcl::EOleSysError("The host's toolbar object OEAPI.OEToolbar could not be created",
                            FAILED(hr) ? hr : E_NOINTERFACE, 0);
  return toolbar;
}

}  // namespace

void TzebOEApplication::BuildToolbar(TzebOECustomToolbar* Toolbar) {
  // The component learns its application and module before the API check, so both are set even
  // when there is no host API to build on.
  Toolbar->SetOEApplication(this);
  Toolbar->SetModule(module_);
  oeapi::TOEAPIObj* api = oeapiObj_.get();
  if (!api) return;
  ComPtr<IOEToolbar> host;
  if (auto* inspectorToolbar = dynamic_cast<TzebOEInspectorToolbar*>(Toolbar)) {
    // An inspector toolbar whose window types map to 0 asks the host for nothing, so Build then
    // receives a null toolbar.
    const LONG types = WindowTypes(inspectorToolbar->Type_());
    if (types != 0) {
      if (Toolbar->IsStandard())
        api->GetMsgWndStandardToolbar(types, host);
      else
        api->CreateMsgWndToolbar(types, host);
    }
    Toolbar->Build(host.get());
  } else if (Toolbar->IsStandard()) {
    api->GetStandardToolbar(host);
    Toolbar->Build(host.get());
  } else {
    // Only this branch creates the toolbar object itself. The component is built into it first,
    // then it is attached by the API's object id, and its visibility is set last.
    host = NewMainToolbar();
    Toolbar->Build(host.get());
    LONG objectId = 0;
    api->GetObjectID(objectId);
    host->AttachToObject(objectId);
    host->SetVisible(Toolbar->Visible() ? 1 : 0);
  }
}

void TzebOEApplication::BuildMenubar(TzebOECustomMenubar* Menubar) {
  Menubar->SetOEApplication(this);
  Menubar->SetModule(module_);
  oeapi::TOEAPIObj* api = oeapiObj_.get();
  if (!api) return;
  TzebOEMenuItemCollection* entries = Menubar->Controls();
  // Builds each entry (with sub-items, when asked) into the menu its caption stands for in that window.
  auto build = [&](TzebOEMenuWindow window, bool onlyWithItems, auto getMenu) {
    for (int i = 0; i < entries->Count(); ++i) {
      TzebOEMenuItem* entry = entries->Items(i);
      // Skipped entries never ask the host for a menu. This filter is on for the read window only.
      if (onlyWithItems && entry->Controls()->Count() == 0) continue;
      const int32_t index = HostMenuIndex(entry->Caption(), window);
      // A negative index means the caption stands for no host menu in this window, so the entry is
      // passed over and the loop goes on.
      if (index < 0) continue;
      ComPtr<HostMenu> menu;
      getMenu(index, menu);
      if (menu) Menubar->BuildMenu(menu.get(), entry->Controls());
    }
  };
  // The two window types are tested independently, so a menu bar with both is built twice, once
  // into each window's menus.
  if (auto* inspectorMenubar = dynamic_cast<TzebOEInspectorMenubar*>(Menubar)) {
    if (inspectorMenubar->Type_().Contains(ibtMailRead))
      build(TzebOEMenuWindow::Read, true,
            [&](LONG index, ComPtr<HostMenu>& menu) { api->GetMsgWndMenu(oeapi::kMsgWndRead, index, menu); });
    if (inspectorMenubar->Type_().Contains(ibtMailCompose))
      build(TzebOEMenuWindow::Compose, false, [&](LONG index, ComPtr<HostMenu>& menu) {
        api->GetMsgWndMenu(oeapi::kMsgWndCompose, index, menu);
      });
  } else {
    build(TzebOEMenuWindow::Main, false,
          [&](LONG index, ComPtr<HostMenu>& menu) { api->GetMenu(index, menu); });
  }
}

}  // namespace zeb
