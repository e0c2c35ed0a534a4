// The OEAPI contract: every method sits at its documented vtable position, and the ids are the family's.
#include <gtest/gtest.h>
#include <oeapi/Contract.h>
#include <oeapi/Html.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <span>
#include <string>

namespace {

// The vtable position of a virtual member function, read from its member pointer: in the Itanium C++ ABI
// (GCC and Clang, also for mingw) the pointer of a virtual function holds 1 + the byte offset of its slot.
template <class M>
std::ptrdiff_t SlotOf(M member) {
  // A member pointer is two words in this ABI: the function word and the adjustment of the object
  // pointer. With another layout the copy below would read the wrong bytes, so the build stops
  // instead.
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "unexpected member pointer layout");
  std::ptrdiff_t words[2];
  // The bytes are copied because a member pointer cannot be cast to an integer.
  std::memcpy(words, &member, sizeof words);
  // An even first word is the plain address of a non-virtual function. A non-zero second word
  // means that the object pointer must be moved first, so the slot would belong to the vtable of a
  // base at another offset.
  if ((words[0] & 1) == 0 || words[1] != 0)
    return -1;  // not a virtual function of a single-inheritance class
  // With 8-byte pointers, slot 9 is stored as 73, and (73 - 1) / 8 gives 9. With 4-byte pointers
  // it is stored as 37, and (37 - 1) / 4 gives 9 again. The -1 returned above can never match a
  // documented position.
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// One operation of an interface, with the position read from the header's declaration beside the
// one written down by hand. The two must come from separate sources, so a documented number should
// not be copied from a failing test's output.
struct SlotRow {
  const char* operation;
  std::ptrdiff_t actual;
  std::ptrdiff_t documented;
  // Changes only the wording of a failure, not the check. It tells whether the host dictates the
  // position or whether it is one of our own.
  bool fixedByHost;
};

// Each row holds its position, and the rows fill the table from 7 without a gap.
void CheckSlots(std::span<const SlotRow> rows) {
  // An ordered set serves two purposes: insert() reports a duplicate, and the first and last
  // elements are the lowest and highest positions for the checks after the loop.
  std::set<std::ptrdiff_t> seen;
  for (const SlotRow& row : rows) {
    SCOPED_TRACE(std::string(row.operation) + (row.fixedByHost ? " (host position)" : " (our position)"));
    // EXPECT instead of ASSERT keeps the loop going, so one inserted method shows up as a whole
    // run of shifted rows and not just as the first of them.
    EXPECT_EQ(row.actual, row.documented);
    EXPECT_TRUE(seen.insert(row.actual).second) << "two operations share a position";
  }
  // The lines below dereference begin() and rbegin(), which is undefined for an empty set. ASSERT
  // leaves the function before that happens.
  ASSERT_FALSE(seen.empty());
  // Positions 0 to 6 belong to the base interfaces: three methods of IUnknown and four of
  // IDispatch. The first operation of a dual interface therefore stands at 7.
  EXPECT_EQ(*seen.begin(), 7);
  // Distinct positions that start at 7 and end at 7 + n - 1 can have no gap. Eight rows, for
  // example, must end at 14. Only listed operations are checked, so a method added to an interface
  // needs its own row here.
  EXPECT_EQ(*seen.rbegin(), static_cast<std::ptrdiff_t>(7 + rows.size() - 1));
}

// Checks SlotOf itself against positions that COM fixes: IUnknown takes 0 to 2 and IDispatch 3 to
// 6. If this test fails, the results of the position tests below mean nothing.
TEST(OeapiContract, SlotReadingMatchesTheBaseInterfaces) {
  EXPECT_EQ(SlotOf(&IUnknown::QueryInterface), 0);
  EXPECT_EQ(SlotOf(&IUnknown::Release), 2);
  EXPECT_EQ(SlotOf(&IDispatch::GetTypeInfoCount), 3);
  EXPECT_EQ(SlotOf(&IDispatch::Invoke), 6);
}

// A call through raw vtable position 9 of an IOEAPIObj reaches GetMsgWnd: the positions read above are the
// ones a host calls.
struct SlotProbe : oeapi::IOEAPIObj {
  // Starts at 0 so that the 4711 passed by the test can only come from a call that reached
  // GetMsgWnd with its arguments in the right places.
  LONG seenId = 0;
  // Overrides for the base interfaces are there so that the probe can be instantiated. They answer
  // E_NOTIMPL, which differs from the result that the test waits for.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  // The probe lives on the test's stack, so the reference count is a constant and Release() never
  // deletes the object.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  // The other IOEAPIObj operations answer E_FAIL, so a call that lands on a neighbouring slot
  // cannot pass for GetMsgWnd.
  HRESULT STDMETHODCALLTYPE GetObjectID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMenu(LONG, oeapi::HostMenu**) override { return E_FAIL; }
  // The one operation with an effect. It leaves three traces, the stored id, the cleared out
  // pointer and S_FALSE, and the test checks each of them.
  HRESULT STDMETHODCALLTYPE GetMsgWnd(LONG msgWndId, oeapi::IOEMsgWnd** msgWnd) override {
    seenId = msgWndId;
    *msgWnd = nullptr;
    // S_FALSE is a success code that no other method of the probe returns.
    return S_FALSE;
  }
  // The order of the overrides in this struct has no influence on the vtable, because each takes
  // the slot that its declaration in the interface already has. The override keyword makes the
  // build fail if a signature in the contract changes.
  HRESULT STDMETHODCALLTYPE GetStandardToolbar(oeapi::IOEToolbar**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMainWindowHandle(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetCurrentFolderID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE SetCurrentFolder(LONG) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE CreateMsgWndToolbar(LONG, oeapi::IOEToolbar**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMsgWndStandardToolbar(LONG, oeapi::IOEToolbar**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMsgWndMenu(LONG, LONG, oeapi::HostMenu**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMenuCount(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMsgWndMenuCount(LONG, LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetToolbar(LONG, oeapi::IOEToolbar**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMenuItem(LONG, oeapi::IOEMenuItem**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE ReleaseToolbars() override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE SendStoredMessage(LONG, LONG) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetFirstMsgWndID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetNextMsgWndID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE ReleaseMenus() override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE ComposeMessage() override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetCurrentMessageID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetSelectedMessageCount(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE IsMessageSelected(LONG, LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetFirstSelectedMessageID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetNextSelectedMessageID(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE AddSelectedMessage(LONG) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE SetSelectedMessage(LONG) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE OpenMessage(LONG, LONG) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetVersion(BSTR*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetHostKind(LONG*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE OpenSelectedMessage() override { return E_FAIL; }
};

// The position tests only compare numbers. This one makes a call without the compiler's virtual
// dispatch, the way a binary caller does, and so shows that a position from SlotOf works as a
// vtable index.
TEST(OeapiContract, RawVtablePositionReachesTheOperation) {
  SlotProbe probe;
  // The conversion to the interface type matters: the raw call passes this pointer as the object,
  // and its vtable is the one that is read.
  oeapi::IOEAPIObj* object = &probe;
  using GetMsgWndFn = HRESULT(STDMETHODCALLTYPE*)(oeapi::IOEAPIObj*, LONG, oeapi::IOEMsgWnd**);
  // The first word of the object points to its vtable, which is then read as an array of code
  // addresses.
  void* const* vtable = *reinterpret_cast<void* const* const*>(object);
  // Starts as a non-null pointer so that the null check at the end proves a write by the callee.
  // The value is only a marker and is never dereferenced.
  oeapi::IOEMsgWnd* window = reinterpret_cast<oeapi::IOEMsgWnd*>(&probe);
  // The function type names the object as an explicit first parameter and repeats the calling
  // convention of the interface. If either differed from the declaration, the arguments would
  // arrive in the wrong places.
  const HRESULT hr =
      reinterpret_cast<GetMsgWndFn>(vtable[SlotOf(&oeapi::IOEAPIObj::GetMsgWnd)])(object, 4711, &window);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(probe.seenId, 4711);
  EXPECT_EQ(window, nullptr);
}

// The host fixes 7 to 9, 21, 25, 30, 31, 33 and 37, and our own operations fill the places between
// them. Adding or removing one of ours in the middle would shift the host positions behind it and
// break existing callers.
TEST(OeapiContract, IOEAPIObjPositions) {
  const SlotRow rows[] = {
      {"GetObjectID", SlotOf(&oeapi::IOEAPIObj::GetObjectID), 7, true},
      {"GetMenu", SlotOf(&oeapi::IOEAPIObj::GetMenu), 8, true},
      {"GetMsgWnd", SlotOf(&oeapi::IOEAPIObj::GetMsgWnd), 9, true},
      {"GetStandardToolbar", SlotOf(&oeapi::IOEAPIObj::GetStandardToolbar), 10, false},
      {"GetMainWindowHandle", SlotOf(&oeapi::IOEAPIObj::GetMainWindowHandle), 11, false},
      {"GetCurrentFolderID", SlotOf(&oeapi::IOEAPIObj::GetCurrentFolderID), 12, false},
      {"SetCurrentFolder", SlotOf(&oeapi::IOEAPIObj::SetCurrentFolder), 13, false},
      {"CreateMsgWndToolbar", SlotOf(&oeapi::IOEAPIObj::CreateMsgWndToolbar), 14, false},
      {"GetMsgWndStandardToolbar", SlotOf(&oeapi::IOEAPIObj::GetMsgWndStandardToolbar), 15, false},
      {"GetMsgWndMenu", SlotOf(&oeapi::IOEAPIObj::GetMsgWndMenu), 16, false},
      {"GetMenuCount", SlotOf(&oeapi::IOEAPIObj::GetMenuCount), 17, false},
      {"GetMsgWndMenuCount", SlotOf(&oeapi::IOEAPIObj::GetMsgWndMenuCount), 18, false},
      {"GetToolbar", SlotOf(&oeapi::IOEAPIObj::GetToolbar), 19, false},
      {"GetMenuItem", SlotOf(&oeapi::IOEAPIObj::GetMenuItem), 20, false},
      {"ReleaseToolbars", SlotOf(&oeapi::IOEAPIObj::ReleaseToolbars), 21, true},
      {"SendStoredMessage", SlotOf(&oeapi::IOEAPIObj::SendStoredMessage), 22, false},
      {"GetFirstMsgWndID", SlotOf(&oeapi::IOEAPIObj::GetFirstMsgWndID), 23, false},
      {"GetNextMsgWndID", SlotOf(&oeapi::IOEAPIObj::GetNextMsgWndID), 24, false},
      {"ReleaseMenus", SlotOf(&oeapi::IOEAPIObj::ReleaseMenus), 25, true},
      {"ComposeMessage", SlotOf(&oeapi::IOEAPIObj::ComposeMessage), 26, false},
      {"GetCurrentMessageID", SlotOf(&oeapi::IOEAPIObj::GetCurrentMessageID), 27, false},
      {"GetSelectedMessageCount", SlotOf(&oeapi::IOEAPIObj::GetSelectedMessageCount), 28, false},
      {"IsMessageSelected", SlotOf(&oeapi::IOEAPIObj::IsMessageSelected), 29, false},
      {"GetFirstSelectedMessageID", SlotOf(&oeapi::IOEAPIObj::GetFirstSelectedMessageID), 30, true},
      {"GetNextSelectedMessageID", SlotOf(&oeapi::IOEAPIObj::GetNextSelectedMessageID), 31, true},
      {"AddSelectedMessage", SlotOf(&oeapi::IOEAPIObj::AddSelectedMessage), 32, false},
      {"SetSelectedMessage", SlotOf(&oeapi::IOEAPIObj::SetSelectedMessage), 33, true},
      {"OpenMessage", SlotOf(&oeapi::IOEAPIObj::OpenMessage), 34, false},
      {"GetVersion", SlotOf(&oeapi::IOEAPIObj::GetVersion), 35, false},
      {"GetHostKind", SlotOf(&oeapi::IOEAPIObj::GetHostKind), 36, false},
      {"OpenSelectedMessage", SlotOf(&oeapi::IOEAPIObj::OpenSelectedMessage), 37, true},
  };
  // The array converts to a span that carries its length, so the expected end follows the table:
  // 31 rows from 7 end at 37.
  CheckSlots(rows);
}

// Six operations of our own come first, at 7 to 12, and hold GetFolder at 13 and GetRootFolder at
// 14. Their number matters to the host even though their individual positions are ours.
TEST(OeapiContract, IOEFolderManagerPositions) {
  const SlotRow rows[] = {
      {"GetFirstFolder", SlotOf(&oeapi::IOEFolderManager::GetFirstFolder), 7, false},
      {"GetNextFolder", SlotOf(&oeapi::IOEFolderManager::GetNextFolder), 8, false},
      {"GetInboxFolder", SlotOf(&oeapi::IOEFolderManager::GetInboxFolder), 9, false},
      {"CreateFolder", SlotOf(&oeapi::IOEFolderManager::CreateFolder), 10, false},
      {"DeleteFolder", SlotOf(&oeapi::IOEFolderManager::DeleteFolder), 11, false},
      {"MoveFolder", SlotOf(&oeapi::IOEFolderManager::MoveFolder), 12, false},
      {"GetFolder", SlotOf(&oeapi::IOEFolderManager::GetFolder), 13, true},
      {"GetRootFolder", SlotOf(&oeapi::IOEFolderManager::GetRootFolder), 14, true},
  };
  CheckSlots(rows);
}

// With a single row the lowest and the highest position are the same, 7 + 1 - 1 = 7.
TEST(OeapiContract, IOEIdentityPositions) {
  const SlotRow rows[] = {
      {"GetCurrentIdentityID", SlotOf(&oeapi::IOEIdentity::GetCurrentIdentityID), 7, true},
  };
  CheckSlots(rows);
}

// The host positions are 7 to 9, 12, 14 and 15. Rename at 13 stands alone between two of them, so
// it cannot be dropped without moving DeleteMessage and GetName. The five IsKind operations come
// after the last host position.
TEST(OeapiContract, IOEFolderPositions) {
  const SlotRow rows[] = {
      {"GetID", SlotOf(&oeapi::IOEFolder::GetID), 7, true},
      {"GetFirstChild", SlotOf(&oeapi::IOEFolder::GetFirstChild), 8, true},
      {"GetNextChild", SlotOf(&oeapi::IOEFolder::GetNextChild), 9, true},
      {"GetFirstMessage", SlotOf(&oeapi::IOEFolder::GetFirstMessage), 10, false},
      {"GetNextMessage", SlotOf(&oeapi::IOEFolder::GetNextMessage), 11, false},
      {"GetMessage", SlotOf(&oeapi::IOEFolder::GetMessage), 12, true},
      {"Rename", SlotOf(&oeapi::IOEFolder::Rename), 13, false},
      {"DeleteMessage", SlotOf(&oeapi::IOEFolder::DeleteMessage), 14, true},
      {"GetName", SlotOf(&oeapi::IOEFolder::GetName), 15, true},
      {"IsKind1", SlotOf(&oeapi::IOEFolder::IsKind1), 16, false},
      {"IsKind2", SlotOf(&oeapi::IOEFolder::IsKind2), 17, false},
      {"IsKind3", SlotOf(&oeapi::IOEFolder::IsKind3), 18, false},
      {"IsKind4", SlotOf(&oeapi::IOEFolder::IsKind4), 19, false},
      {"IsKind5", SlotOf(&oeapi::IOEFolder::IsKind5), 20, false},
  };
  CheckSlots(rows);
}

// The longest table, with 47 rows from 7 to 53. The host uses only 7, 13, 14, 52 and 53, so
// exactly 37 operations of our own must stay between SetState and CloneToFolder. One more or one
// less would send a host's CloneToFolder or Commit to another method.
TEST(OeapiContract, IOEMessagePositions) {
  const SlotRow rows[] = {
      {"GetID", SlotOf(&oeapi::IOEMessage::GetID), 7, true},
      {"GetFolderID", SlotOf(&oeapi::IOEMessage::GetFolderID), 8, false},
      {"GetSubject", SlotOf(&oeapi::IOEMessage::GetSubject), 9, false},
      {"GetNormalizedSubject", SlotOf(&oeapi::IOEMessage::GetNormalizedSubject), 10, false},
      {"GetDisplayFrom", SlotOf(&oeapi::IOEMessage::GetDisplayFrom), 11, false},
      {"GetDisplayTo", SlotOf(&oeapi::IOEMessage::GetDisplayTo), 12, false},
      {"GetState", SlotOf(&oeapi::IOEMessage::GetState), 13, true},
      {"SetState", SlotOf(&oeapi::IOEMessage::SetState), 14, true},
      {"GetEmailFrom", SlotOf(&oeapi::IOEMessage::GetEmailFrom), 15, false},
      {"GetEmailTo", SlotOf(&oeapi::IOEMessage::GetEmailTo), 16, false},
      {"GetSize", SlotOf(&oeapi::IOEMessage::GetSize), 17, false},
      {"GetPriority", SlotOf(&oeapi::IOEMessage::GetPriority), 18, false},
      {"SetPriority", SlotOf(&oeapi::IOEMessage::SetPriority), 19, false},
      {"GetDate", SlotOf(&oeapi::IOEMessage::GetDate), 20, false},
      {"GetAccountName", SlotOf(&oeapi::IOEMessage::GetAccountName), 21, false},
      {"HasAttachments", SlotOf(&oeapi::IOEMessage::HasAttachments), 22, false},
      {"GetBodyHandle", SlotOf(&oeapi::IOEMessage::GetBodyHandle), 23, false},
      {"GetPlainBodyHandle", SlotOf(&oeapi::IOEMessage::GetPlainBodyHandle), 24, false},
      {"GetHTMLBodyHandle", SlotOf(&oeapi::IOEMessage::GetHTMLBodyHandle), 25, false},
      {"IsMultipart", SlotOf(&oeapi::IOEMessage::IsMultipart), 26, false},
      {"GetContentType", SlotOf(&oeapi::IOEMessage::GetContentType), 27, false},
      {"GetContentSubtype", SlotOf(&oeapi::IOEMessage::GetContentSubtype), 28, false},
      {"GetBodyText", SlotOf(&oeapi::IOEMessage::GetBodyText), 29, false},
      {"SetBodyText", SlotOf(&oeapi::IOEMessage::SetBodyText), 30, false},
      {"GetHeaderProperty", SlotOf(&oeapi::IOEMessage::GetHeaderProperty), 31, false},
      {"SetHeaderProperty", SlotOf(&oeapi::IOEMessage::SetHeaderProperty), 32, false},
      {"GetFilename", SlotOf(&oeapi::IOEMessage::GetFilename), 33, false},
      {"IsAttachment", SlotOf(&oeapi::IOEMessage::IsAttachment), 34, false},
      {"GetBodySize", SlotOf(&oeapi::IOEMessage::GetBodySize), 35, false},
      {"InsertBody", SlotOf(&oeapi::IOEMessage::InsertBody), 36, false},
      {"DeleteBody", SlotOf(&oeapi::IOEMessage::DeleteBody), 37, false},
      {"GetSource", SlotOf(&oeapi::IOEMessage::GetSource), 38, false},
      {"SetMarkOn", SlotOf(&oeapi::IOEMessage::SetMarkOn), 39, false},
      {"SetMarkOff", SlotOf(&oeapi::IOEMessage::SetMarkOff), 40, false},
      {"IsMarked", SlotOf(&oeapi::IOEMessage::IsMarked), 41, false},
      {"IsUnread", SlotOf(&oeapi::IOEMessage::IsUnread), 42, false},
      {"MarkAsRead", SlotOf(&oeapi::IOEMessage::MarkAsRead), 43, false},
      {"MarkAsUnread", SlotOf(&oeapi::IOEMessage::MarkAsUnread), 44, false},
      {"MoveToFolder", SlotOf(&oeapi::IOEMessage::MoveToFolder), 45, false},
      {"GetCC", SlotOf(&oeapi::IOEMessage::GetCC), 46, false},
      {"GetReplyTo", SlotOf(&oeapi::IOEMessage::GetReplyTo), 47, false},
      {"GetInternetMessageID", SlotOf(&oeapi::IOEMessage::GetInternetMessageID), 48, false},
      {"GetReceivedDate", SlotOf(&oeapi::IOEMessage::GetReceivedDate), 49, false},
      {"IsDownloaded", SlotOf(&oeapi::IOEMessage::IsDownloaded), 50, false},
      {"Delete", SlotOf(&oeapi::IOEMessage::Delete), 51, false},
      {"CloneToFolder", SlotOf(&oeapi::IOEMessage::CloneToFolder), 52, true},
      {"Commit", SlotOf(&oeapi::IOEMessage::Commit), 53, true},
  };
  CheckSlots(rows);
}

// CancelSend at 11, GetKind at 18 and GetWindowHandle at 21 are the host positions. The four
// operations before CancelSend keep it in place, which is why SetTo stands at 12, apart from GetTo
// at 9.
TEST(OeapiContract, IOEMsgWndPositions) {
  const SlotRow rows[] = {
      {"GetSubject", SlotOf(&oeapi::IOEMsgWnd::GetSubject), 7, false},
      {"SetSubject", SlotOf(&oeapi::IOEMsgWnd::SetSubject), 8, false},
      {"GetTo", SlotOf(&oeapi::IOEMsgWnd::GetTo), 9, false},
      {"Send", SlotOf(&oeapi::IOEMsgWnd::Send), 10, false},
      {"CancelSend", SlotOf(&oeapi::IOEMsgWnd::CancelSend), 11, true},
      {"SetTo", SlotOf(&oeapi::IOEMsgWnd::SetTo), 12, false},
      {"GetCC", SlotOf(&oeapi::IOEMsgWnd::GetCC), 13, false},
      {"SetCC", SlotOf(&oeapi::IOEMsgWnd::SetCC), 14, false},
      {"GetBody", SlotOf(&oeapi::IOEMsgWnd::GetBody), 15, false},
      {"SetBody", SlotOf(&oeapi::IOEMsgWnd::SetBody), 16, false},
      {"GetBodyLength", SlotOf(&oeapi::IOEMsgWnd::GetBodyLength), 17, false},
      {"GetKind", SlotOf(&oeapi::IOEMsgWnd::GetKind), 18, true},
      {"GetHTMLDocument", SlotOf(&oeapi::IOEMsgWnd::GetHTMLDocument), 19, false},
      {"SetHTMLBody", SlotOf(&oeapi::IOEMsgWnd::SetHTMLBody), 20, false},
      {"GetWindowHandle", SlotOf(&oeapi::IOEMsgWnd::GetWindowHandle), 21, true},
      {"GetMenuItem", SlotOf(&oeapi::IOEMsgWnd::GetMenuItem), 22, false},
      {"GetToolbar", SlotOf(&oeapi::IOEMsgWnd::GetToolbar), 23, false},
  };
  CheckSlots(rows);
}

// SetVisible, CreateButton and AttachToObject are fixed at 7, 8 and 11, so two operations have to
// stand between the last two. The four behind AttachToObject move no host position.
TEST(OeapiContract, IOEToolbarPositions) {
  const SlotRow rows[] = {
      {"SetVisible", SlotOf(&oeapi::IOEToolbar::SetVisible), 7, true},
      {"CreateButton", SlotOf(&oeapi::IOEToolbar::CreateButton), 8, true},
      {"CreateSeparator", SlotOf(&oeapi::IOEToolbar::CreateSeparator), 9, false},
      {"GetID", SlotOf(&oeapi::IOEToolbar::GetID), 10, false},
      {"AttachToObject", SlotOf(&oeapi::IOEToolbar::AttachToObject), 11, true},
      {"SetButtonSize", SlotOf(&oeapi::IOEToolbar::SetButtonSize), 12, false},
      {"SetStyleFlag", SlotOf(&oeapi::IOEToolbar::SetStyleFlag), 13, false},
      {"SetTextBelow", SlotOf(&oeapi::IOEToolbar::SetTextBelow), 14, false},
      {"GetButton", SlotOf(&oeapi::IOEToolbar::GetButton), 15, false},
  };
  CheckSlots(rows);
}

// No position here is set by the host, but the rows still pin the order, so a reordering of the
// interface has to be made in this table as well. Destroy comes before GetID here, while
// IOEMenuItem has the two the other way round.
TEST(OeapiContract, IOEButtonPositions) {
  const SlotRow rows[] = {
      {"Destroy", SlotOf(&oeapi::IOEButton::Destroy), 7, false},
      {"GetID", SlotOf(&oeapi::IOEButton::GetID), 8, false},
      {"SetEnabled", SlotOf(&oeapi::IOEButton::SetEnabled), 9, false},
      {"SetVisible", SlotOf(&oeapi::IOEButton::SetVisible), 10, false},
      {"SetCaption", SlotOf(&oeapi::IOEButton::SetCaption), 11, false},
      {"SetPopup", SlotOf(&oeapi::IOEButton::SetPopup), 12, false},
      {"SetCheckable", SlotOf(&oeapi::IOEButton::SetCheckable), 13, false},
      {"SetChecked", SlotOf(&oeapi::IOEButton::SetChecked), 14, false},
      {"GetChecked", SlotOf(&oeapi::IOEButton::GetChecked), 15, false},
      {"SetTooltip", SlotOf(&oeapi::IOEButton::SetTooltip), 16, false},
      {"SetPicture", SlotOf(&oeapi::IOEButton::SetPicture), 17, false},
      {"SetPicture2", SlotOf(&oeapi::IOEButton::SetPicture2), 18, false},
      {"CreateSubButton", SlotOf(&oeapi::IOEButton::CreateSubButton), 19, false},
      {"CreateSubSeparator", SlotOf(&oeapi::IOEButton::CreateSubSeparator), 20, false},
  };
  CheckSlots(rows);
}

// These ten positions are also our own, from 7 to 16. The order differs from IOEButton's beyond
// the first two rows: SetVisible, for instance, is at 13 here and at 10 there, so rows cannot be
// copied between the tables.
TEST(OeapiContract, IOEMenuItemPositions) {
  const SlotRow rows[] = {
      {"GetID", SlotOf(&oeapi::IOEMenuItem::GetID), 7, false},
      {"Destroy", SlotOf(&oeapi::IOEMenuItem::Destroy), 8, false},
      {"SetEnabled", SlotOf(&oeapi::IOEMenuItem::SetEnabled), 9, false},
      {"SetCheckable", SlotOf(&oeapi::IOEMenuItem::SetCheckable), 10, false},
      {"SetChecked", SlotOf(&oeapi::IOEMenuItem::SetChecked), 11, false},
      {"GetChecked", SlotOf(&oeapi::IOEMenuItem::GetChecked), 12, false},
      {"SetVisible", SlotOf(&oeapi::IOEMenuItem::SetVisible), 13, false},
      {"SetCaption", SlotOf(&oeapi::IOEMenuItem::SetCaption), 14, false},
      {"CreateSubItem", SlotOf(&oeapi::IOEMenuItem::CreateSubItem), 15, false},
      {"CreateSubSeparator", SlotOf(&oeapi::IOEMenuItem::CreateSubSeparator), 16, false},
  };
  CheckSlots(rows);
}

// AddItem at 8 is the only host position, and AddSeparator in front of it is what keeps it there.
TEST(OeapiContract, HostMenuPositions) {
  const SlotRow rows[] = {
      {"AddSeparator", SlotOf(&oeapi::HostMenu::AddSeparator), 7, false},
      {"AddItem", SlotOf(&oeapi::HostMenu::AddItem), 8, true},
      {"InsertItem", SlotOf(&oeapi::HostMenu::InsertItem), 9, false},
      {"InsertSeparator", SlotOf(&oeapi::HostMenu::InsertSeparator), 10, false},
  };
  CheckSlots(rows);
}
// Writes a GUID in the registry form, with braces, upper-case digits and groups of 8, 4, 4, 4 and
// 12. The result has 38 characters, which fits the buffer together with the terminator.
std::string Text(const GUID& guid) {
  char buffer[64];
  // The fixed widths keep leading zeros, so a last byte of 0x0B gives "0B" and not "B". The first
  // two bytes of Data4 form the fourth group and the other six the last one. Data1 is cast because
  // %X expects an unsigned int.
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The characters are copied into the returned string, so nothing refers to the local buffer
  // after the return.
  return buffer;
}

TEST(OeapiContract, Identifiers) {
  struct Row {
    const char* name;
    GUID actual;
    // Must use the exact form that Text() writes, with braces and upper-case digits, because the
    // comparison is character by character.
    const char* expected;
  };
  // Class ids come from the named constants and interface ids from __uuidof, the value attached to
  // the type. Many of these ids differ by a digit or two in the first group, and the last digit is
  // B for some and C for others, so a copied row is easily left wrong.
  const Row rows[] = {
      {"CLSID_OEAPIObj", oeapi::CLSID_OEAPIObj, "{12BAF138-264C-464B-9D58-C83B3781DD4C}"},
      {"IID_IOEAPIObj", __uuidof(oeapi::IOEAPIObj), "{12BAF137-264C-464B-9D58-C83B3781DD4C}"},
      {"DIID_IOEAPIObjEvents", __uuidof(oeapi::IOEAPIObjEvents), "{12BAF139-264C-464B-9D58-C83B3781DD4C}"},
      {"CLSID_OEFolderManager", oeapi::CLSID_OEFolderManager, "{12BAF0A5-264C-464B-9D58-C83B3781DD4B}"},
      {"IID_IOEFolderManager", __uuidof(oeapi::IOEFolderManager), "{12BAF0C9-264C-464B-9D58-C83B3781DD4B}"},
      {"DIID_IOEFolderManagerEvents", __uuidof(oeapi::IOEFolderManagerEvents),
       "{12BAF091-264C-464B-9D58-C83B3781DD4B}"},
      {"CLSID_OEIdentity", oeapi::CLSID_OEIdentity, "{12BAF062-264C-464B-9D58-C83B3781DD4B}"},
      {"IID_IOEIdentity", __uuidof(oeapi::IOEIdentity), "{12BAF072-264C-464B-9D58-C83B3781DD4B}"},
      {"CLSID_OEAPIInit", oeapi::CLSID_OEAPIInit, "{12BAF052-264C-464B-9D58-C83B3781DD4B}"},
      {"IID_IOEAPIInit", __uuidof(oeapi::IOEAPIInit), "{12BAF051-264C-464B-9D58-C83B3781DD4B}"},
      {"DIID_IOEAPIInitEvents", __uuidof(oeapi::IOEAPIInitEvents), "{12BAF050-264C-464B-9D58-C83B3781DD4B}"},
      {"CLSID_OEMenuItem", oeapi::CLSID_OEMenuItem, "{12BAF159-264C-464B-9D58-C83B3781DD4C}"},
      {"IID_IOEMenuItem", __uuidof(oeapi::IOEMenuItem), "{12BAF158-264C-464B-9D58-C83B3781DD4C}"},
      {"DIID_IOEMenuItemEvents", __uuidof(oeapi::IOEMenuItemEvents),
       "{12BAF157-264C-464B-9D58-C83B3781DD4C}"},
      {"CLSID_OEButton", oeapi::CLSID_OEButton, "{12BAF148-264C-464B-9D58-C83B3781DD4C}"},
      {"IID_IOEButton", __uuidof(oeapi::IOEButton), "{12BAF144-264C-464B-9D58-C83B3781DD4C}"},
      {"DIID_IOEButtonEvents", __uuidof(oeapi::IOEButtonEvents), "{12BAF156-264C-464B-9D58-C83B3781DD4C}"},
      {"IID_IOEToolbar", __uuidof(oeapi::IOEToolbar), "{12BAF140-264C-464B-9D58-C83B3781DD4C}"},
      {"CLSID_OEToolbar", oeapi::CLSID_OEToolbar, "{12BAF141-264C-464B-9D58-C83B3781DD4C}"},
      {"IID_IOEMsgWnd", __uuidof(oeapi::IOEMsgWnd), "{12BAF15B-264C-464B-9D58-C83B3781DD4C}"},
      {"IID_IOEFolder", __uuidof(oeapi::IOEFolder), "{12BAF0A1-264C-464B-9D58-C83B3781DD4B}"},
      {"IID_IOEMessage", __uuidof(oeapi::IOEMessage), "{12BAF0B5-264C-464B-9D58-C83B3781DD4B}"},
      {"IID_HostMenu", __uuidof(oeapi::HostMenu), "{3326873A-AA8B-4297-982B-89B14E18E28A}"},
      {"IID_IHTMLDocument2", __uuidof(oeapi::HTMLDocument2Dispatch),
       "{332C4425-26CB-11D0-B483-00C04FD90119}"},
      {"IID_IHTMLElement", __uuidof(oeapi::HTMLElementDispatch), "{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Comparing text instead of the structures makes a failure print both ids in readable form.
    // The left side is a std::string, so the contents are compared and not the pointers.
    EXPECT_EQ(Text(row.actual), row.expected);
  }
  // The constants and __uuidof agree.
  EXPECT_TRUE(IsEqualGUID(oeapi::IID_IOEAPIObj, __uuidof(oeapi::IOEAPIObj)));
  // An interface id exists twice, as a constant and as the value attached to the type. If the two
  // differed, code asking for an interface with one would not be understood by code answering with
  // the other.
  EXPECT_TRUE(IsEqualGUID(oeapi::IID_IOEMessage, __uuidof(oeapi::IOEMessage)));
  EXPECT_TRUE(IsEqualGUID(oeapi::DIID_IOEButtonEvents, __uuidof(oeapi::IOEButtonEvents)));
  EXPECT_TRUE(IsEqualGUID(oeapi::IID_HostMenu, __uuidof(oeapi::HostMenu)));
  // The type has a name of its own, HTMLDocument2Dispatch, but must carry the id of
  // IHTMLDocument2, which the table above pins as text.
  EXPECT_TRUE(IsEqualGUID(oeapi::IID_IHTMLDocument2, __uuidof(oeapi::HTMLDocument2Dispatch)));
}

}  // namespace
