// Small OEAPI fakes for the wrapper tests: record every call, count queries, fire events on demand.
#pragma once

#include <oeapi/Contract.h>

#include <string>
#include <vector>

#include "qp/com/com.h"

namespace oeapi_test {

// A status no real call returns, to show the wrappers pass the host's status back.
inline constexpr HRESULT kFakeStatus = 0x00000007;

// Supplies the four IDispatch methods, so each fake that expands it overrides them and is left
// with just its own interface to write. A fake reports zero type infos and returns E_NOTIMPL for
// name lookup and Invoke, so callers have to go through the vtable methods; a late-bound call
// fails and leaves no trace in a log. The count pointer is written without a check and must not be
// null.
#define OEAPI_TEST_FAKE_IDISPATCH                                                                        \
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {                                     \
    *count = 0;                                                                                          \
    return S_OK;                                                                                         \
  }                                                                                                      \
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {                              \
    return E_NOTIMPL;                                                                                    \
  }                                                                                                      \
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {             \
    return E_NOTIMPL;                                                                                    \
  }                                                                                                      \
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) \
      override {                                                                                         \
    return E_NOTIMPL;                                                                                    \
  }

// What a fake saw: the calls with their arguments, and the interfaces it was asked for.
struct FakeLog {
  // Kept in call order, so a test can compare the whole sequence and not just whether a call
  // happened.
  std::vector<std::string> calls;
  // Held apart from the calls, so interface requests don't disturb the expected call sequence.
  // Repeats are kept, which is what lets QueriesFor count them.
  std::vector<GUID> queries;
  // Builds the text form that tests compare against: Text("GetMsgWndMenu", {1, 2}) gives
  // "GetMsgWndMenu(1, 2)" and Text("ComposeMessage") gives "ComposeMessage()". Arguments are long
  // long so that LONG values widen without a narrowing error inside the braces, and negative
  // values keep their sign.
  std::string Text(const char* name, std::initializer_list<long long> args = {}) {
    std::string text = name;
    text += "(";
    bool first = true;
    for (long long a : args) {
      // The separator goes before each argument but the first, so there is no trailing comma to
      // remove.
      if (!first) text += ", ";
      text += std::to_string(a);
      first = false;
    }
    return text + ")";
  }
  // A string literal picks this overload over the std::string one, because it needs no
  // user-defined conversion. A bare name therefore still gets its "()".
  void Add(const char* name, std::initializer_list<long long> args = {}) {
    calls.push_back(Text(name, args));
  }
  // Stores the text exactly as given, with no parentheses added. It serves calls whose arguments
  // aren't integers, such as the captions that FakeControl::Text formats itself.
  void Add(const std::string& call) { calls.push_back(call); }
  // Counts exact matches, including requests the object refused, since the fakes log an interface
  // ID before they look it up.
  int QueriesFor(REFIID iid) const {
    int n = 0;
    for (const GUID& q : queries) n += IsEqualGUID(q, iid) ? 1 : 0;
    return n;
  }
};

// Fires an event with integer arguments (declaration order) on a fake's connection point.
inline std::size_t FireInts(qp::com::ConnectionPointContainer& source, REFIID eventIid, DISPID dispid,
                            const std::vector<int>& args) {
  // One VARIANT for each argument, in the same order as args; an empty list fires the event with
  // no arguments.
  std::vector<VARIANT> values(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    VariantInit(&values[i]);
    // VT_I4 values own no memory, so the vector can go out of scope without a VariantClear on its
    // elements.
    values[i].vt = VT_I4;
    values[i].lVal = args[i];
  }
  qp::com::ConnectionPoint* point = source.Point(eventIid);
  // Gives 0 if the source has no connection point for that event interface, and otherwise whatever
  // FireVariants reports.
  return point ? point->FireVariants(dispid, values) : 0;
}

// A host top-level menu (only to fill out parameters).
class FakeMenu final : public qp::com::ComObject<FakeMenu, oeapi::HostMenu> {
 public:
  FakeMenu() = default;
  OEAPI_TEST_FAKE_IDISPATCH
  HRESULT STDMETHODCALLTYPE AddSeparator(oeapi::IOEMenuItem**) override { return E_NOTIMPL; }
  // Returns a failure here and in the other insert methods, so no item is ever produced and the
  // out pointer stays as the caller set it.
  HRESULT STDMETHODCALLTYPE AddItem(BSTR, oeapi::IOEMenuItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InsertItem(BSTR, LONG, oeapi::IOEMenuItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InsertSeparator(LONG, oeapi::IOEMenuItem**) override { return E_NOTIMPL; }

 private:
  // Private, so a test can't put a fake on the stack or delete it directly; its life is ended from
  // the base class through the virtual destructor. The other concrete fakes do the same.
  ~FakeMenu() override = default;
};

// The main object. With `answer` it fills out parameters (42, a new FakeMenu); otherwise it leaves them
// alone.
class FakeAPIObj final
    : public qp::com::ComObject<FakeAPIObj, oeapi::IOEAPIObj, qp::com::ConnectionPointContainer> {
 public:
  // Publishes the new object through the static members, because a test whose code under test
  // creates the object through COM never sees the C++ pointer itself.
  FakeAPIObj() {
    AddConnectionPoint(oeapi::DIID_IOEAPIObjEvents);
    last = this;
    ++created;
  }
  // Not an owning pointer: it holds no reference and is valid only while someone else keeps the
  // object alive. It names the newest instance.
  static inline FakeAPIObj* last = nullptr;
  // Counts constructions and is never lowered, so a test should compare it with an earlier value
  // or reset it first.
  static inline int created = 0;
  FakeLog log;
  // Belongs to this instance and starts false, so a test sets it after the object exists, for
  // example through last.
  bool answer = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Logged before the lookup, so that a request for an unsupported interface is recorded too.
    log.queries.push_back(riid);
    return ComObject::QueryInterface(riid, ppv);
  }
  OEAPI_TEST_FAKE_IDISPATCH

  HRESULT STDMETHODCALLTYPE GetObjectID(LONG* v) override { return Long("GetObjectID", {}, v); }
  HRESULT STDMETHODCALLTYPE GetMenu(LONG index, oeapi::HostMenu** menu) override {
    log.Add("GetMenu", {index});
    // detach hands the menu's reference to the caller, who must release it. With answer off, the
    // caller's pointer is untouched although the status counts as success, so it should be null
    // beforehand.
    if (answer) *menu = qp::com::Make<FakeMenu>().detach();
    return kFakeStatus;
  }
  // Logs the ID but leaves the interface pointer alone even with answer set. In this class answer
  // affects just the LONG results and the two menu getters.
  HRESULT STDMETHODCALLTYPE GetMsgWnd(LONG id, oeapi::IOEMsgWnd**) override {
    return Call("GetMsgWnd", {id});
  }
  HRESULT STDMETHODCALLTYPE GetStandardToolbar(oeapi::IOEToolbar**) override {
    return Call("GetStandardToolbar");
  }
  HRESULT STDMETHODCALLTYPE GetMainWindowHandle(LONG* v) override {
    return Long("GetMainWindowHandle", {}, v);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentFolderID(LONG* v) override { return Long("GetCurrentFolderID", {}, v); }
  HRESULT STDMETHODCALLTYPE SetCurrentFolder(LONG id) override { return Call("SetCurrentFolder", {id}); }
  HRESULT STDMETHODCALLTYPE CreateMsgWndToolbar(LONG types, oeapi::IOEToolbar**) override {
    return Call("CreateMsgWndToolbar", {types});
  }
  HRESULT STDMETHODCALLTYPE GetMsgWndStandardToolbar(LONG types, oeapi::IOEToolbar**) override {
    return Call("GetMsgWndStandardToolbar", {types});
  }
  HRESULT STDMETHODCALLTYPE GetMsgWndMenu(LONG type, LONG index, oeapi::HostMenu** menu) override {
    log.Add("GetMsgWndMenu", {type, index});
    if (answer) *menu = qp::com::Make<FakeMenu>().detach();
    return kFakeStatus;
  }
  HRESULT STDMETHODCALLTYPE GetMenuCount(LONG* v) override { return Long("GetMenuCount", {}, v); }
  HRESULT STDMETHODCALLTYPE GetMsgWndMenuCount(LONG type, LONG* v) override {
    return Long("GetMsgWndMenuCount", {type}, v);
  }
  HRESULT STDMETHODCALLTYPE GetToolbar(LONG id, oeapi::IOEToolbar**) override {
    return Call("GetToolbar", {id});
  }
  HRESULT STDMETHODCALLTYPE GetMenuItem(LONG id, oeapi::IOEMenuItem**) override {
    return Call("GetMenuItem", {id});
  }
  HRESULT STDMETHODCALLTYPE ReleaseToolbars() override { return Call("ReleaseToolbars"); }
  HRESULT STDMETHODCALLTYPE SendStoredMessage(LONG folderId, LONG msgId) override {
    return Call("SendStoredMessage", {folderId, msgId});
  }
  HRESULT STDMETHODCALLTYPE GetFirstMsgWndID(LONG* v) override { return Long("GetFirstMsgWndID", {}, v); }
  HRESULT STDMETHODCALLTYPE GetNextMsgWndID(LONG* v) override { return Long("GetNextMsgWndID", {}, v); }
  HRESULT STDMETHODCALLTYPE ReleaseMenus() override { return Call("ReleaseMenus"); }
  HRESULT STDMETHODCALLTYPE ComposeMessage() override { return Call("ComposeMessage"); }
  HRESULT STDMETHODCALLTYPE GetCurrentMessageID(LONG* v) override {
    return Long("GetCurrentMessageID", {}, v);
  }
  HRESULT STDMETHODCALLTYPE GetSelectedMessageCount(LONG* v) override {
    return Long("GetSelectedMessageCount", {}, v);
  }
  HRESULT STDMETHODCALLTYPE IsMessageSelected(LONG id, LONG* v) override {
    return Long("IsMessageSelected", {id}, v);
  }
  HRESULT STDMETHODCALLTYPE GetFirstSelectedMessageID(LONG* v) override {
    return Long("GetFirstSelectedMessageID", {}, v);
  }
  HRESULT STDMETHODCALLTYPE GetNextSelectedMessageID(LONG* v) override {
    return Long("GetNextSelectedMessageID", {}, v);
  }
  HRESULT STDMETHODCALLTYPE AddSelectedMessage(LONG id) override { return Call("AddSelectedMessage", {id}); }
  HRESULT STDMETHODCALLTYPE SetSelectedMessage(LONG id) override { return Call("SetSelectedMessage", {id}); }
  HRESULT STDMETHODCALLTYPE OpenMessage(LONG folderId, LONG msgId) override {
    return Call("OpenMessage", {folderId, msgId});
  }
  // The string out parameter is never written, so the caller has nothing to free.
  HRESULT STDMETHODCALLTYPE GetVersion(BSTR*) override { return Call("GetVersion"); }
  HRESULT STDMETHODCALLTYPE GetHostKind(LONG* v) override { return Long("GetHostKind", {}, v); }
  HRESULT STDMETHODCALLTYPE OpenSelectedMessage() override { return Call("OpenSelectedMessage"); }

 private:
  ~FakeAPIObj() override {
    // Clears the pointer only if it still names this object. If A and then B are created,
    // destroying A leaves last at B, while destroying B makes it null even if A is still alive.
    if (last == this) last = nullptr;
  }
  // Common path for methods that have no result to fill in. The status 7 passes SUCCEEDED but
  // differs from S_OK, so a wrapper that replaces the host's status with S_OK is noticed.
  HRESULT Call(const char* name, std::initializer_list<long long> args = {}) {
    log.Add(name, args);
    return kFakeStatus;
  }
  // Common path for methods with a LONG result. With answer set, GetMsgWndMenuCount(3, &v) logs
  // "GetMsgWndMenuCount(3)", sets v to 42 and returns 7. Without it v keeps its old value, which
  // shows what a wrapper does when the host writes nothing. The pointer must be valid when answer
  // is set.
  HRESULT Long(const char* name, std::initializer_list<long long> args, LONG* out) {
    log.Add(name, args);
    if (answer) *out = 42;
    return kFakeStatus;
  }
};

// The identity. It also has a connection point for the main object's events, so that it can stand in for a
// server that sends events but lacks the interface a wrapper asks for.
class FakeIdentity final
    : public qp::com::ComObject<FakeIdentity, oeapi::IOEIdentity, qp::com::ConnectionPointContainer> {
 public:
  FakeIdentity() {
    AddConnectionPoint(oeapi::DIID_IOEAPIObjEvents);
    last = this;
    ++created;
  }
  static inline FakeIdentity* last = nullptr;
  static inline int created = 0;
  // Static, unlike the flag in FakeAPIObj, so it can be set before the object is created. It also
  // applies to all instances and keeps its value from one test to the next until changed.
  static inline bool answer = true;
  // Only calls are recorded; this class doesn't override QueryInterface, so the query list isn't
  // filled.
  FakeLog log;

  OEAPI_TEST_FAKE_IDISPATCH
  HRESULT STDMETHODCALLTYPE GetCurrentIdentityID(BSTR* id) override {
    log.Add("GetCurrentIdentityID");
    // A fresh BSTR that the caller owns and must free with SysFreeString.
    if (answer) *id = SysAllocString(qp::com::Ole(u"{5E1B7C2A-0000-4000-8000-000000000001}"));
    return kFakeStatus;
  }

 private:
  ~FakeIdentity() override {
    if (last == this) last = nullptr;
  }
};

// What menu items and buttons handed out by the host have in common: records calls, counts queries, fires
// its events. With `answer` GetID gives 42 and GetChecked 1.
template <class Derived, class I>
class FakeControl : public qp::com::ComObject<Derived, I, qp::com::ConnectionPointContainer> {
  using Base = qp::com::ComObject<Derived, I, qp::com::ConnectionPointContainer>;

 public:
  // The event interface differs between menu items and buttons, so the creator passes it in. The
  // "this->" is needed because AddConnectionPoint lives in a base that depends on the template
  // parameters, where plain lookup doesn't search.
  explicit FakeControl(REFIID eventIid) { this->AddConnectionPoint(eventIid); }
  FakeLog log;
  bool answer = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    log.queries.push_back(riid);
    return Base::QueryInterface(riid, ppv);
  }
  OEAPI_TEST_FAKE_IDISPATCH

  HRESULT STDMETHODCALLTYPE GetID(LONG* v) override {
    log.Add("GetID");
    if (answer) *v = 42;
    return kFakeStatus;
  }
  HRESULT STDMETHODCALLTYPE Destroy() override { return Call("Destroy"); }
  HRESULT STDMETHODCALLTYPE SetEnabled(LONG v) override { return Call("SetEnabled", {v}); }
  HRESULT STDMETHODCALLTYPE SetCheckable(LONG v) override { return Call("SetCheckable", {v}); }
  HRESULT STDMETHODCALLTYPE SetChecked(LONG v) override { return Call("SetChecked", {v}); }
  HRESULT STDMETHODCALLTYPE GetChecked(LONG* v) override {
    log.Add("GetChecked");
    // A fixed answer that isn't tied to SetChecked: after SetChecked(0) it still gives 1.
    if (answer) *v = 1;
    return kFakeStatus;
  }
  HRESULT STDMETHODCALLTYPE SetVisible(LONG v) override { return Call("SetVisible", {v}); }
  HRESULT STDMETHODCALLTYPE SetCaption(BSTR text) override { return Text("SetCaption", text); }

 protected:
  ~FakeControl() override = default;
  HRESULT Call(const char* name, std::initializer_list<long long> args = {}) {
    log.Add(name, args);
    return kFakeStatus;
  }
  // Logs a string argument in quotes, so SetCaption with the text Reply becomes
  // SetCaption("Reply") and an empty text stays visible as "". Quotes inside the text are not
  // escaped.
  HRESULT Text(const char* name, BSTR text) {
    std::u16string value = qp::com::ToU16(text);
    log.Add(std::string(name) + "(\"" + qp::com::WideToAnsi(value) + "\")");
    return kFakeStatus;
  }
};

// The inherited constructor means a menu item can't be made without naming its event interface.
// Creating sub-items is logged by name alone: the caption is dropped and no item is returned.
class FakeMenuItem final : public FakeControl<FakeMenuItem, oeapi::IOEMenuItem> {
 public:
  using FakeControl::FakeControl;
  HRESULT STDMETHODCALLTYPE CreateSubItem(BSTR, oeapi::IOEMenuItem**) override {
    return Call("CreateSubItem");
  }
  HRESULT STDMETHODCALLTYPE CreateSubSeparator(oeapi::IOEMenuItem**) override {
    return Call("CreateSubSeparator");
  }

 private:
  ~FakeMenuItem() override = default;
};

// Adds the button-only calls to the shared control behaviour. As with menu items, the event
// interface is required at construction.
class FakeButton final : public FakeControl<FakeButton, oeapi::IOEButton> {
 public:
  using FakeControl::FakeControl;
  HRESULT STDMETHODCALLTYPE SetPopup(LONG v) override { return Call("SetPopup", {v}); }
  HRESULT STDMETHODCALLTYPE SetTooltip(BSTR text) override { return Text("SetTooltip", text); }
  // Logs 1 or 0 for whether a picture was passed, as an address would change from run to run and
  // couldn't be compared. No reference to the picture is taken.
  HRESULT STDMETHODCALLTYPE SetPicture(IDispatch* p) override { return Call("SetPicture", {p ? 1 : 0}); }
  HRESULT STDMETHODCALLTYPE SetPicture2(IDispatch* p) override { return Call("SetPicture2", {p ? 1 : 0}); }
  // The caption and both numbers are left out of the log, which reads "CreateSubButton()", and no
  // button is returned.
  HRESULT STDMETHODCALLTYPE CreateSubButton(BSTR, LONG, LONG, oeapi::IOEButton**) override {
    return Call("CreateSubButton");
  }
  HRESULT STDMETHODCALLTYPE CreateSubSeparator(oeapi::IOEButton**) override {
    return Call("CreateSubSeparator");
  }

 private:
  ~FakeButton() override = default;
};

// The init object and the folder manager: only events, and a record of the folder calls.
class FakeInit final
    : public qp::com::ComObject<FakeInit, oeapi::IOEAPIInit, qp::com::ConnectionPointContainer> {
 public:
  FakeInit() {
    AddConnectionPoint(oeapi::DIID_IOEAPIInitEvents);
    last = this;
    ++alive;
  }
  static inline FakeInit* last = nullptr;
  // Falls again on destruction, unlike the created counters, so a test can check that the last
  // reference was really released.
  static inline int alive = 0;
  OEAPI_TEST_FAKE_IDISPATCH
 private:
  ~FakeInit() override {
    --alive;
    if (last == this) last = nullptr;
  }
};
// Two lookups, GetFolder and GetRootFolder, are logged and return the fake status without
// supplying a folder. The other folder methods return E_NOTIMPL and leave no log entry.
class FakeFolders final
    : public qp::com::ComObject<FakeFolders, oeapi::IOEFolderManager, qp::com::ConnectionPointContainer> {
 public:
  FakeFolders() {
    AddConnectionPoint(oeapi::DIID_IOEFolderManagerEvents);
    last = this;
  }
  static inline FakeFolders* last = nullptr;
  FakeLog log;
  OEAPI_TEST_FAKE_IDISPATCH
  HRESULT STDMETHODCALLTYPE GetFirstFolder(oeapi::IOEFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNextFolder(oeapi::IOEFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInboxFolder(oeapi::IOEFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFolder(LONG, BSTR, oeapi::IOEFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteFolder(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFolder(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFolder(LONG id, oeapi::IOEFolder**) override {
    log.Add("GetFolder", {id});
    return kFakeStatus;
  }
  HRESULT STDMETHODCALLTYPE GetRootFolder(oeapi::IOEFolder**) override {
    log.Add("GetRootFolder");
    return kFakeStatus;
  }

 private:
  ~FakeFolders() override = default;
};
// Registers a class object for clsid that makes T; revoked by the destructor.
class ClassRegistration {
 public:
  // COM must already be initialized on this thread, or registration fails and Status reports it.
  // While registered, in-process creation requests for clsid reach this factory, and
  // REGCLS_MULTIPLEUSE lets it serve any number of them. COM keeps its own reference to the
  // factory, so the local pointer may go at the end of the constructor.
  ClassRegistration(REFCLSID clsid, qp::com::CreateFunction create) {
    qp::com::ComPtr<qp::com::ClassFactory> factory = qp::com::Make<qp::com::ClassFactory>(create);
    hr_ =
        CoRegisterClassObject(clsid, factory->Identity(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  // A copy would revoke the same cookie a second time. Declaring these also rules out moves, so
  // the object stays in the scope that made it.
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  ~ClassRegistration() {
    // The cookie is meaningful only after a successful registration. This has to run before COM is
    // uninitialized, on the thread that registered.
    if (SUCCEEDED(hr_)) CoRevokeClassObject(cookie_);
  }
  // Worth checking right after construction, since the constructor doesn't throw or report a
  // failed registration in any other way.
  HRESULT Status() const { return hr_; }

 private:
  HRESULT hr_ = E_FAIL;
  DWORD cookie_ = 0;
};

}  // namespace oeapi_test
