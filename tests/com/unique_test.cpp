// The RAII handle aliases, the scope guard and the text conversions.
#include "qp/com/unique.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qp/com/result.h"
#include "qp/com/strings.h"
#include "qp/com/variant.h"
#include "winsim/control.h"

using namespace qp::com;

namespace {

// Exercises the owners of handles, strings and variants, and the text conversions between them.
// Each handle test keeps a raw copy past the owner's scope, or gives ownership away, and then asks
// the system whether the resource is still there. The fixture resets the emulated system first, so
// keys and hooks of one test do not reach the next.
class ComUniqueTest : public ::testing::Test {
 protected:
  void SetUp() override { winsim::control::Reset(); }
};

TEST_F(ComUniqueTest, UniqueHKeyClosesItsKey) {
  HKEY raw = nullptr;
  {
    UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QuillpostTest", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // A copy without ownership, used after the block to show that the key was closed.
    raw = key.get();
    EXPECT_TRUE(key);
    const DWORD value = 5;
    EXPECT_EQ(
        RegSetValueExA(key.get(), "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
  }
  // The handle is closed: using it again is refused.
  const DWORD value = 6;
  EXPECT_NE(RegSetValueExA(raw, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
}

TEST_F(ComUniqueTest, ReleaseGivesTheHandleUpAndMoveTransfersIt) {
  UniqueHKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QuillpostTest", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  // The source is left empty, so the key has one owner and is closed once.
  UniqueHKey moved(std::move(key));
  EXPECT_FALSE(key);
  HKEY raw = moved.release();
  EXPECT_FALSE(moved);
  // After release() nobody closes the key for the test, so this call is also the cleanup.
  EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS) << "released, so still open";
}

// A hook procedure has to hand the message on, or later hooks in the chain miss it.
LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ComUniqueTest, UniqueHHookUnhooks) {
  HHOOK raw = nullptr;
  {
    // The hook is bound to the current thread with a procedure in this program, so no module
    // handle is needed.
    UniqueHHook hook(SetWindowsHookExA(WH_CALLWNDPROCRET, &PassOn, nullptr, GetCurrentThreadId()));
    ASSERT_TRUE(hook);
    raw = hook.get();
  }
  EXPECT_FALSE(UnhookWindowsHookEx(raw)) << "already unhooked";
}

TEST_F(ComUniqueTest, UniqueHModuleFreesTheLibrary) {
  const char* bin = std::getenv("QP_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string path = std::string(bin) + "/" + QP_COM_TINY_SERVER_FILE;
  // Loads are counted per process. If the library were loaded already, freeing this one reference
  // would not unload it and the last check would fail for the wrong reason.
  ASSERT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "not loaded before";
  {
    UniqueHModule module(LoadLibraryA(path.c_str()));
    ASSERT_TRUE(module);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), module.get());
  }
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "unloaded";
}

TEST_F(ComUniqueTest, BstrRoundTripsKeepEveryCodeUnit) {
  // The explicit length 3 keeps the zero inside the text, where a plain literal would end at "a".
  // The last row is one character but two code units, a surrogate pair, so its length is 2.
  const std::u16string rows[] = {u"", u"Quillpost", u"caf\u00e9 \u20ac", std::u16string(u"a\0b", 3),
                                 u"\U0001F600"};
  for (const std::u16string& text : rows) {
    SCOPED_TRACE(testing::PrintToString(text.size()));
    UniqueBstr bstr = ToBstr(text);
    // An empty text still gives an allocated BSTR and not null; a null BSTR is read as empty
    // further down.
    ASSERT_TRUE(bstr);
    EXPECT_EQ(SysStringLen(bstr.get()), text.size());
    EXPECT_EQ(BstrToU16(bstr.get()), text);
  }
  EXPECT_EQ(BstrToU16(static_cast<BSTR>(nullptr)), u"");
}

TEST_F(ComUniqueTest, OleGivesAZeroTerminatedViewForCalls) {
  const std::u16string text = u"QuillpostTest.Tiny";
  // SysAllocString copies up to the first zero, so an equal text shows that the view ends where
  // the string does.
  UniqueBstr copy(SysAllocString(Ole(text)));
  EXPECT_EQ(BstrToU16(copy.get()), text);
  EXPECT_EQ(ToU16(static_cast<const OLECHAR*>(Ole(text))), text);
}

TEST_F(ComUniqueTest, AnsiTextGoesThroughTheSystemCodePage) {
  struct Row {
    std::string ansi;
    std::u16string wide;
  };
  // The pairs are those of code page 1252, where byte 0x80 is the euro sign and 0x93 and 0x94 are
  // the curly quotes. The space after \x80 also ends the escape, which would otherwise take in the
  // 5.
  const Row rows[] = {{"", u""},
                      {"Re-send", u"Re-send"},
                      {"caf\xe9", u"caf\u00e9"},
                      {"\x80 5", u"\u20ac 5"},
                      {"\x93quoted\x94", u"\u201cquoted\u201d"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ansi);
    EXPECT_EQ(AnsiToWide(row.ansi), row.wide);
    EXPECT_EQ(WideToAnsi(row.wide), row.ansi);
  }
}

TEST_F(ComUniqueTest, UniqueVariantClearsWhatItHolds) {
  UniqueVariant v = MakeVariant(u"owned text");  // leak-checked under the sanitizers
  EXPECT_EQ(v.vt(), VT_BSTR);
  EXPECT_EQ(VariantToU16(v.get()), u"owned text");
  v.reset();
  EXPECT_EQ(v.vt(), VT_EMPTY);

  UniqueVariant number = MakeVariant(std::int32_t{42});
  UniqueVariant moved(std::move(number));
  // The source must be empty after the move, or both would clear the same value.
  EXPECT_EQ(number.vt(), VT_EMPTY);
  EXPECT_EQ(VariantToInt32(moved.get()), 42);
  // The caller owns the bare VARIANT from here on. An integer holds no memory, so there is nothing
  // to clear.
  VARIANT taken = moved.release();
  EXPECT_EQ(taken.vt, VT_I4);
  EXPECT_EQ(moved.vt(), VT_EMPTY);
}

TEST_F(ComUniqueTest, VariantReadersConvertOrRefuse) {
  // The temporary variant lives to the end of the full expression, long enough for the reader to
  // use what get() returns.
  EXPECT_EQ(VariantToInt32(MakeVariant(u"17").get()), 17);
  EXPECT_TRUE(VariantToBool(MakeVariant(true).get()));
  EXPECT_EQ(VariantToU16(MakeVariant(std::int32_t{-3}).get()), u"-3");
  try {
    (void)VariantToInt32(MakeVariant(u"not a number").get());
    FAIL() << "must throw";
  } catch (const ComError& e) {
    EXPECT_TRUE(FAILED(e.Code()));
  }
}

TEST_F(ComUniqueTest, SmallIntegersBecomeFourByteIntegers) {
  // 65535 has to stay positive: taken as a signed 16-bit value it would arrive as -1. The
  // character arrives as its code, 65.
  const UniqueVariant values[] = {MakeVariant(short{-7}), MakeVariant(LONG{-8}), MakeVariant('A'),
                                  MakeVariant(std::uint16_t{65535})};
  const std::int32_t expected[] = {-7, -8, 65, 65535};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i].vt(), VT_I4);
    EXPECT_EQ(values[i].get().lVal, expected[i]);
  }
}

TEST_F(ComUniqueTest, ScopeExitRunsUnlessDismissed) {
  int runs = 0;
  {
    auto guard = MakeScopeExit([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  {
    auto guard = MakeScopeExit([&] { ++runs; });
    // After this the guard's end has no effect, so the count stays at the 1 from the block above.
    guard.dismiss();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
