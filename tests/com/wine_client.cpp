// Wine check of platform/com on the real COM runtime: the tiny server (registered with regsvr32 beforehand)
// is created by ProgID, answers IDispatch through oleaut32 from its own type library, fires events to a
// client sink, and counts objects and locks for DllCanUnloadNow. Prints one line per check; exit code =
// failures.
#include <cstdio>
#include <vector>
#include "qp/com/com.h"
#include "tiny.h"
using namespace qp::com;
// Runs the registered server through one long sequence of checks in a single process. A failed
// check is counted and the run goes on, and main returns the count, so 0 means success. The order
// matters: creating the object loads the DLL whose exports are then looked up, and the unload
// checks need the earlier references released first.
static int failures = 0;
// The loop that runs once makes the macro a single statement. The condition is evaluated once, so
// calls with side effects can stand inside it.
#define CHECK(c)                                       \
  do {                                                 \
    if (!(c)) {                                        \
      std::printf("FAIL line %d: %s\n", __LINE__, #c); \
      ++failures;                                      \
    } else {                                           \
      std::printf("ok: %s\n", #c);                     \
    }                                                  \
  } while (0)
int main() {
  CHECK(SUCCEEDED(CoInitialize(nullptr)));
  {
    CLSID clsid{};
    CHECK(CLSIDFromProgID(L"QuillpostTest.Tiny", &clsid) == S_OK);
    CHECK(IsEqualCLSID(clsid, tiny::kClsid));
    ComPtr<ITiny> t;
    // This also loads the DLL, which GetModuleHandleA below depends on.
    CHECK(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITiny), t.put_void()) == S_OK);
    LONG sum = 0;
    CHECK(t && t->Add(2, 40, &sum) == S_OK && sum == 42);
    HMODULE m = GetModuleHandleA(QP_COM_TINY_SERVER_FILE);
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    auto gco = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
    // t still holds the object, so the module must refuse to go.
    CHECK(canUnload && canUnload() == S_FALSE);
    // Events.
    std::vector<std::u16string> got;
    ComPtr<EventSink> sink = Make<EventSink>(tiny::kEvents, [&](DISPID id, std::span<const VARIANT> args) {
      // Id and arguments go into one flat list, the id marked with #: one Ping(7) gives "#1", "7",
      // "pong".
      got.push_back(u"#" + AnsiToWide(std::to_string(id)));
      for (auto& v : args) got.push_back(VariantToU16(v));
    });
    {
      // Subscribed until the block closes, so Ping(8) below succeeds but adds nothing to the list.
      EventConnection c(t.get(), tiny::kEvents, sink->Identity());
      CHECK(t->Ping(7) == S_OK);
    }
    CHECK(t->Ping(8) == S_OK);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // argument.
    CHECK((got == std::vector<std::u16string>{u"#1", u"7", u"pong"}));
    // Dispatch through the real oleaut32 from the DLL's own type library.
    ComPtr<IDispatch> d = t.query<IDispatch>();
    UINT n = 0;
    CHECK(d->GetTypeInfoCount(&n) == S_OK && n == 1);
    UniqueBstr add = ToBstr(u"Add");
    LPOLESTR names[] = {add.get()};
    DISPID id = 0;
    CHECK(d->GetIDsOfNames(GUID{}, names, 1, 0, &id) == S_OK && id == 1);
    UniqueVariant a = MakeVariant(std::int32_t{3}), b = MakeVariant(std::int32_t{4});
    // The variants are copied as plain structs while a and b keep ownership. The call becomes
    // Add(3, 4), giving 7.
    VARIANT args[2] = {b.get(), a.get()};  // reversed
    DISPPARAMS p{args, nullptr, 2, 0};
    UniqueVariant result;
    CHECK(d->Invoke(1, GUID{}, 0, DISPATCH_METHOD, &p, result.put(), nullptr, nullptr) == S_OK);
    CHECK(result.vt() == VT_I4 && result.get().lVal == 7);
    ComPtr<ITinyOther> other = t.query<ITinyOther>();
    UniqueBstr nm = ToBstr(u"Name");
    LPOLESTR names2[] = {nm.get()};
    // Id 1 again, as for Add: ids are counted per interface.
    CHECK(other->GetIDsOfNames(GUID{}, names2, 1, 0, &id) == S_OK && id == 1);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Both flags are passed, as by clients that cannot tell a method call from reading a property.
    CHECK(other->Invoke(1, GUID{}, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, result.put(), nullptr,
                        nullptr) == S_OK);
    CHECK(result.vt() == VT_BSTR && ToU16(result.get().bstrVal) == u"tiny");
    // Unknown CLSID and missing interface.
    const CLSID unknown = {0x5A0C30FF, 0x4444, 0x4555, {0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0xFF}};
    // Non-null on purpose, to see that a failing call clears it.
    void* out = reinterpret_cast<void*>(1);
    CHECK(gco(unknown, __uuidof(IClassFactory), &out) == CLASS_E_CLASSNOTAVAILABLE && out == nullptr);
    out = reinterpret_cast<void*>(1);
    CHECK(gco(tiny::kClsid, __uuidof(ITiny), &out) == E_NOINTERFACE && out == nullptr);
    // t, d and other are three references to the same object; one left over would keep the answer
    // below at S_FALSE.
    t.reset();
    d.reset();
    other.reset();
    CHECK(canUnload() == S_OK);
    ComPtr<IClassFactory> f;
    // Asks the export directly, so the COM runtime holds no reference to the factory that could
    // blur the count.
    CHECK(gco(tiny::kClsid, __uuidof(IClassFactory), f.put_void()) == S_OK);
    CHECK(f->LockServer(TRUE) == S_OK);
    f.reset();
    // The factory is gone but its lock remains, and a second factory has to release it.
    CHECK(canUnload() == S_FALSE);
    CHECK(gco(tiny::kClsid, __uuidof(IClassFactory), f.put_void()) == S_OK);
    CHECK(f->LockServer(FALSE) == S_OK);
    f.reset();
    CHECK(canUnload() == S_OK);
    // ANSI through CP_ACP.
    CHECK(AnsiToWide("caf\xe9 \x80") == u"caf\u00e9 \u20ac");
  }
  // Comes after the block has closed, so the remaining COM pointers were released while COM was
  // still running.
  CoUninitialize();
  std::printf("failures: %d\n", failures);
  return failures;
}
