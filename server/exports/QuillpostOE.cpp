// QuillpostOE: the library's COM entry points, served by the module's COM server.
#include <winapi.h>

#include "qp/com/result.h"
#include "qp/com/server.h"
#include "vcl/ComServ.h"

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return qp::com::ComBoundary([&] { return vcl::ComServer().GetClassObject(rclsid, riid, ppv); });
}

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return vcl::ComServer().CanUnloadNow();
}

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
  return vcl::ComServer().RegisterServer();
}

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return vcl::ComServer().UnregisterServer();
}

// regsvr32 /n /i:user registers for the current user alone, which needs no administrator rights.
QP_COM_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  return vcl::ComServer().Install(bInstall != FALSE, pszCmdLine);
}
