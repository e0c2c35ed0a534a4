// Tests of the emulated system functions: code pages, last error, module names and message boxes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <winapi.h>

#include "winsim/control.h"

namespace {

// Checks the emulated Windows system calls against the results Windows programs expect: text
// conversion between code pages, the last error and ids of a thread, module file names, and
// message boxes that are answered by the test instead of a user. The tests call the API directly
// and use winsim::control to set what the API will see or to read what it recorded. Those settings
// and records outlive a single call, so Reset runs before and after each test. ToWide and ToNarrow
// carry the conversion tests.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override { winsim::control::Reset(); }
  void TearDown() override { winsim::control::Reset(); }
};

// Converts in two passes: a call with no output buffer gives the length n, and the second call
// must fill exactly n units. The input length is passed explicitly, so no NUL is counted or
// stored.
std::u16string ToWide(UINT codePage, const std::string& text) {
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(n, u'\0');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n), n);
  return out;
}

// The narrow counterpart of ToWide, with the same two passes. For CP_UTF8 it passes null in place
// of usedDefault, because the conversion refuses that pointer for UTF-8 and would return 0.
std::string ToNarrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              codePage == CP_UTF8 ? nullptr : usedDefault);
  std::string out(n, '\0');
  EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                                nullptr, codePage == CP_UTF8 ? nullptr : usedDefault),
            n);
  return out;
}

TEST_F(SystemTest, AnsiCodePageIsWindows1252) {
  EXPECT_EQ(GetACP(), 1252u);
  const struct {
    std::string ansi;
    std::u16string wide;
  } cases[] = {
      {"plain", u"plain"},
      {"\x80\x82\x85\x8A\x91\x92\x93\x94\x96\x97\x99\x9F", u"€‚…Š‘’“”–—™Ÿ"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned bytes survive a round trip
      {"\xA0\xE9\xFC\xFF", u"\u00A0éüÿ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ansi);
    EXPECT_EQ(ToWide(CP_ACP, c.ansi), c.wide);
    // Starts as TRUE so that the check for FALSE below proves the call wrote the flag.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(ToNarrow(CP_ACP, c.wide, &usedDefault), c.ansi);
    EXPECT_FALSE(usedDefault);
  }
  BOOL usedDefault = FALSE;
  // U+0141 has no place in Windows-1252 and becomes '?'. The emoji takes two UTF-16 units, so six
  // units of input give five bytes.
  EXPECT_EQ(ToNarrow(CP_ACP, u"a\u0141b\U0001F600c", &usedDefault), "a?b?c");  // a pair gives one '?'
  EXPECT_TRUE(usedDefault);
}

TEST_F(SystemTest, Utf8ConvertsBothWaysAndReplacesMalformedInput) {
  // Eight bytes become four units: one for h, one for the three-byte euro sign, and a surrogate
  // pair for the four-byte emoji.
  EXPECT_EQ(ToWide(CP_UTF8, "h\xE2\x82\xAC\xF0\x9F\x98\x80"), u"h€\U0001F600");
  EXPECT_EQ(ToNarrow(CP_UTF8, u"h€\U0001F600"), "h\xE2\x82\xAC\xF0\x9F\x98\x80");
  // C3 announces a two-byte character, but '(' cannot continue it, so only C3 is replaced and '('
  // is kept. The cut-off E2 82 at the end gives one replacement character, not two.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xC3(b\xE2\x82"), u"a\uFFFD(b\uFFFD");
  // A high surrogate without its partner comes out as EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string(u"x") + char16_t(0xD800)), "x\xEF\xBF\xBD");
  char16_t buffer[8];
  SetLastError(0);
  // With this flag malformed input fails the whole call instead of being replaced. The error 1113
  // is ERROR_NO_UNICODE_TRANSLATION in the Windows headers.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), 1113u);
}

TEST_F(SystemTest, TerminatedInputSizeQueriesAndShortBuffers) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);  // the NUL counts
  // Filled with x so that the terminator found at index 3 must have come from the call.
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, narrow, 8, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "\xE2\x82\xAC");

  SetLastError(0);
  // The three letters and the NUL need four units; a buffer of three fails instead of receiving a
  // shortened text.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // The explicit length of 1 leaves the NUL out, yet the euro sign alone needs three bytes and
  // only two are offered.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  BOOL usedDefault = FALSE;
  // The calls run in order while this array is being initialised. The loop below only compares
  // their stored results, so the last error checked after it is the one left by the final row.
  const struct {
    const char* what;
    int result;
  } bad[] = {
      {"zero-length input", MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 4)},
      {"null input", MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4)},
      {"unknown code page", MultiByteToWideChar(932, 0, "abc", 3, wide, 4)},
      {"UTF-8 with a default-character flag",
       WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 8, nullptr, &usedDefault)},
      {"null output with a size", WideCharToMultiByte(CP_ACP, 0, u"abc", 3, nullptr, 8, nullptr, nullptr)},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(b.result, 0);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SystemTest, LastErrorAndIdsBelongToTheirThread) {
  SetLastError(5);
  DWORD otherError = 99, otherThread = 0;
  // Joining at once makes it safe to read the captured variables afterwards without a lock.
  std::thread([&] {
    otherError = GetLastError();
    SetLastError(7);
    otherThread = GetCurrentThreadId();
  }).join();
  // A new thread starts with last error 0, and the 7 it sets leaves this thread's 5 alone.
  EXPECT_EQ(otherError, 0u);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_NE(otherThread, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

TEST_F(SystemTest, ProcessImagePathIsASetting) {
  char name[MAX_PATH];
  const std::string outlook = "C:\\Program Files\\Outlook Express\\msimn.exe";
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, MAX_PATH), outlook.size());
  EXPECT_EQ(std::string(name), outlook);
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), name, MAX_PATH), outlook.size());

  winsim::control::SetProcessImagePath("C:\\Program Files\\Windows Mail\\WinMail.exe");
  char16_t wide[MAX_PATH];
  // The count leaves out the terminating NUL.
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, MAX_PATH), 41u);
  EXPECT_EQ(std::u16string(wide), u"C:\\Program Files\\Windows Mail\\WinMail.exe");

  // Too small a buffer: truncated to nSize characters with the NUL, the answer is nSize.
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, 5), 5u);
  EXPECT_EQ(std::string(name), "C:\\P");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, 0), 0u);

  ::setenv("WINSIM_PROCESS_IMAGE", "D:\\Other\\host.exe", 1);
  // Reset drops the path set above, so the environment variable decides. Once it is unset the
  // default returns without another Reset, which shows that the variable is not cached.
  winsim::control::Reset();
  EXPECT_EQ(winsim::control::ProcessImagePath(), "D:\\Other\\host.exe");
  ::unsetenv("WINSIM_PROCESS_IMAGE");
  EXPECT_EQ(winsim::control::ProcessImagePath(), outlook);
}

TEST_F(SystemTest, LibraryFindsItsOwnModuleAndFileName) {
  HMODULE module = nullptr;
  // Finds the module that contains the given address. The second flag leaves the reference count
  // alone, so no matching FreeLibrary is due.
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&MessageBoxA), &module));
  char name[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::filesystem::path path(std::string(name, length));
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "libwinsim.so");
  // RTLD_NOLOAD gives a handle only if the library is already loaded, but it still takes a
  // reference that dlclose must give back.
  void* loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_EQ(loaded, static_cast<void*>(module));  // the handle LoadLibrary of that path gives
  if (loaded) dlclose(loaded);

  winsim::control::SetModuleFileName(module, "C:\\Quillpost\\QuillpostOE.dll");
  EXPECT_EQ(GetModuleFileNameA(module, name, MAX_PATH), 28u);
  winsim::control::SetModuleFileName(module, "");
  EXPECT_EQ(GetModuleFileNameA(module, name, MAX_PATH), length);

  // An address in the program itself gives the program's handle.
  static int inProgram = 0;
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&inProgram), &module));
  EXPECT_EQ(module, GetModuleHandleA(nullptr));

  SetLastError(0);
  // An address inside a module is not a module handle, so the name lookup fails although the
  // search by address above accepted the same pointer.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&inProgram), name, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &module));
  // The variable held the program's handle until here, so null shows that the failed call cleared
  // it.
  EXPECT_EQ(module, nullptr);
}

TEST_F(SystemTest, MessageBoxesAreRecordedAndAnswered) {
  // With nothing queued, the answer depends on the set of buttons alone: MB_DEFBUTTON2 on a Yes/No
  // box still gives IDYES.
  const struct {
    UINT type;
    int answer;
  } defaults[] = {{MB_OK | MB_ICONERROR, IDOK}, {MB_OKCANCEL, IDOK},       {MB_YESNO | MB_DEFBUTTON2, IDYES},
                  {MB_YESNOCANCEL, IDYES},      {MB_RETRYCANCEL, IDRETRY}, {MB_ABORTRETRYIGNORE, IDABORT}};
  for (const auto& d : defaults) {
    SCOPED_TRACE(d.type);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", d.type), d.answer);
  }
  // Drops the records of the loop above, which would otherwise be counted among the four boxes
  // expected below.
  winsim::control::ClearMessageBoxes();

  // Queued answers are used first, in order; the responder is asked once the queue is empty. So
  // boxes one and two get IDNO and IDCANCEL, and the last two go to the responder.
  winsim::control::QueueMessageBoxAnswer(IDNO);
  winsim::control::QueueMessageBoxAnswer(IDCANCEL);
  winsim::control::SetMessageBoxResponder(
      [](const winsim::control::MessageBoxRecord& box) { return box.text == "Grüße" ? IDRETRY : IDIGNORE; });
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxA(owner, "first", "Quillpost", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(owner, u"second", u"Quillpost", MB_YESNOCANCEL), IDCANCEL);
  // The literal is split because the compiler would read the e as another hex digit of \xDF. The
  // Windows-1252 bytes reach the responder and the record as UTF-8.
  EXPECT_EQ(MessageBoxA(nullptr,
                        "Gr\xFC\xDF"
                        "e",
                        nullptr, MB_ABORTRETRYIGNORE),
            IDRETRY);
  // IDIGNORE is returned although an MB_OK box has no such button: answers are not matched against
  // the type.
  EXPECT_EQ(MessageBoxW(nullptr, u"other", u"c", MB_OK), IDIGNORE);

  auto boxes = winsim::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].caption, "Quillpost");
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes[1].text, "second");
  EXPECT_EQ(boxes[2].caption, "Error");  // the caption Windows shows when none is given
  EXPECT_EQ(boxes[2].text, "Grüße");
  EXPECT_EQ(boxes[3].answer, IDIGNORE);

  winsim::control::Reset();
  EXPECT_TRUE(winsim::control::MessageBoxes().empty());
  // Reset removed the responder as well, or this box would have been answered with IDIGNORE.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO), IDYES);
}

TEST_F(SystemTest, DialogLogGetsOneReadableLinePerBox) {
  std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("winsim-dialogs-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(log);
  ::setenv("WINSIM_DIALOG_LOG", log.c_str(), 1);
  MessageBoxA(nullptr, "Line \"one\"\r\nC:\\two", "Quillpost error", MB_OK | MB_ICONERROR);
  winsim::control::QueueMessageBoxAnswer(IDNO);
  MessageBoxW(nullptr, u"Again?", u"Quillpost", MB_YESNO | MB_ICONQUESTION);
  ::unsetenv("WINSIM_DIALOG_LOG");
  // The variable is looked up for each box, so unsetting it stops the log at once.
  MessageBoxA(nullptr, "not logged", "x", MB_OK);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Quotes, backslashes and line breaks are escaped, which keeps a box with a two-line text on one
  // log line. The second type is MB_YESNO, 0x04, combined with MB_ICONQUESTION, 0x20.
  EXPECT_EQ(text.str(),
            "MessageBox caption=\"Quillpost error\" text=\"Line \\\"one\\\"\\r\\nC:\\\\two\" type=0x00000010 "
            "answer=IDOK\n"
            "MessageBox caption=\"Quillpost\" text=\"Again?\" type=0x00000024 answer=IDNO\n");
  std::filesystem::remove(log);
}

}  // namespace
