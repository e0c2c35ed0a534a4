// Tests of winsim's COM strings (layout, lengths, reallocation) and variants (clear, copy, conversions).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <winapi.h>

#include "winsim/control.h"

namespace {

class BstrVariantTest : public ::testing::Test {
 protected:
  // Each test starts from freshly reset control state, so nothing carries over from the test
  // before.
  void SetUp() override { winsim::control::Reset(); }
};

// A BSTR points at its first character, and the four bytes before it hold the length in bytes.
// memcpy reads them without an aliased pointer access. The text must not be null.
uint32_t PrefixOf(BSTR text) {
  uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
  return prefix;
}

TEST_F(BstrVariantTest, StringsHaveTheDocumentedLayout) {
  BSTR text = SysAllocString(u"Quill");
  ASSERT_NE(text, nullptr);
  // Five characters of two bytes each make 10; the terminator is not counted.
  EXPECT_EQ(PrefixOf(text), 10u);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(SysStringByteLen(text), 10u);
  // The terminator lies just past the counted characters, which is what lets a BSTR be passed
  // where a plain zero-terminated string is expected.
  EXPECT_EQ(text[5], 0);
  EXPECT_EQ(std::u16string(text), u"Quill");
  SysFreeString(text);

  const char16_t withZero[] = {u'a', 0, u'b'};
  // The length is given, so the zero in the middle is copied like any other character.
  // SysAllocString would have stopped after the first one.
  BSTR embedded = SysAllocStringLen(withZero, 3);
  EXPECT_EQ(SysStringLen(embedded), 3u);
  // The length has to be passed here as well, since building a string from the bare pointer would
  // end at the embedded zero.
  EXPECT_EQ(std::u16string(embedded, SysStringLen(embedded)), std::u16string(withZero, 3));
  EXPECT_EQ(embedded[3], 0);
  SysFreeString(embedded);

  BSTR blank = SysAllocStringLen(nullptr, 4);  // room for four characters, zero-filled here
  EXPECT_EQ(SysStringLen(blank), 4u);
  EXPECT_EQ(blank[4], 0);
  SysFreeString(blank);

  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  // An odd byte length rounds down: 3 bytes hold one whole character, 3 / 2 = 1.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  // Compares five bytes: the three given and two zeros after them. The terminator is a full 16-bit
  // zero even when it starts at an odd offset.
  EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
  SysFreeString(bytes);

  BSTR empty = SysAllocString(u"");
  // An empty text still gets an allocation of its own, while a null source, further down, gives
  // null.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // A null BSTR counts as an empty string: both lengths are 0 and freeing it does nothing.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST_F(BstrVariantTest, ReallocationMayReuseTheOldText) {
  BSTR text = SysAllocString(u"Hello, world");
  // The source points into the string being replaced; index 7 is the w after "Hello, ". The new
  // text must be copied before the old block is freed, or the copy would read released memory.
  ASSERT_TRUE(SysReAllocString(&text, text + 7));  // a tail of the old string
  EXPECT_EQ(std::u16string(text), u"world");
  EXPECT_EQ(SysStringLen(text), 5u);
  // Here the source is the old string itself, cut to its first 3 characters.
  ASSERT_TRUE(SysReAllocStringLen(&text, text, 3));
  EXPECT_EQ(std::u16string(text), u"wor");
  // A null source is not a failure: the old string is freed, the variable becomes null and the
  // call still reports success.
  ASSERT_TRUE(SysReAllocString(&text, nullptr));
  EXPECT_EQ(text, nullptr);
  // Without a variable to update there is nothing to reallocate, so the call is refused.
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

// Variant makers for the tables.
VARIANT Empty() {
  // The other makers start from this one, so they set just the type and the matching member.
  VARIANT v;
  VariantInit(&v);
  return v;
}
VARIANT I2(SHORT value) {
  VARIANT v = Empty();
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}
VARIANT I4(LONG value) {
  VARIANT v = Empty();
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
VARIANT Int(INT value) {
  VARIANT v = Empty();
  v.vt = VT_INT;
  v.intVal = value;
  return v;
}
VARIANT UI1(BYTE value) {
  VARIANT v = Empty();
  v.vt = VT_UI1;
  v.bVal = value;
  return v;
}
VARIANT UI4(ULONG value) {
  VARIANT v = Empty();
  v.vt = VT_UI4;
  v.ulVal = value;
  return v;
}
VARIANT Bool(bool value) {
  VARIANT v = Empty();
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, which is why the tables below expect "BOOL -1".
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT Str(const char16_t* text) {
  VARIANT v = Empty();
  v.vt = VT_BSTR;
  // The variant owns this new string, so whoever calls the maker has to pass the result to
  // VariantClear.
  v.bstrVal = SysAllocString(text);
  return v;
}
VARIANT Null() {
  VARIANT v = Empty();
  v.vt = VT_NULL;
  return v;
}

// The value of a converted variant as text, to compare kinds in one table.
std::string Describe(const VARIANT& v) {
  // vt says which union member is valid, so each case reads the member of its own type. Nothing is
  // freed or changed; the caller still owns the variant.
  switch (v.vt) {
    case VT_EMPTY:
      return "empty";
    case VT_I2:
      return "I2 " + std::to_string(v.iVal);
    case VT_I4:
      return "I4 " + std::to_string(v.lVal);
    case VT_INT:
      return "INT " + std::to_string(v.intVal);
    case VT_UI1:
      // The byte is promoted to int by std::to_string, so 255 prints as a number and not as a
      // character.
      return "UI1 " + std::to_string(v.bVal);
    case VT_UI4:
      return "UI4 " + std::to_string(v.ulVal);
    case VT_BOOL:
      return "BOOL " + std::to_string(v.boolVal);
    case VT_BSTR:
      // Each 16-bit character is narrowed to a char, which is enough for the ASCII texts used
      // here. Taking the end from SysStringLen makes a null string come out as an empty pair of
      // quotes.
      return "BSTR \"" + std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal)) + "\"";
    default:
      // Types without a case show just their number, so a null variant reads "vt 1".
      return "vt " + std::to_string(v.vt);
  }
}

TEST_F(BstrVariantTest, ChangeTypeConvertsTheProjectsKinds) {
  struct Case {
    // A maker instead of a finished variant: a string is allocated when its row runs, and that row
    // clears it again.
    std::function<VARIANT()> source;
    VARTYPE vt;
    USHORT flags;
    std::string expected;
  };
  // The rows fix the less obvious rules. Halves in text round to the even neighbour, so 2.5 gives
  // 2 but 3.5 gives 4, while -1.75 goes to the nearest, -2. Any nonzero number becomes BOOL -1.
  // True is -1 as a number, and its low byte gives 255 as UI1.
  const Case cases[] = {
      {[] { return Empty(); }, VT_I4, 0, "I4 0"},
      {[] { return Empty(); }, VT_BSTR, 0, "BSTR \"\""},
      {[] { return Empty(); }, VT_BOOL, 0, "BOOL 0"},
      {[] { return I4(42); }, VT_EMPTY, 0, "empty"},
      {[] { return I4(42); }, VT_I2, 0, "I2 42"},
      {[] { return I4(-7); }, VT_INT, 0, "INT -7"},
      {[] { return I4(255); }, VT_UI1, 0, "UI1 255"},
      {[] { return I4(7); }, VT_UI4, 0, "UI4 7"},
      {[] { return I4(-123); }, VT_BSTR, 0, "BSTR \"-123\""},
      {[] { return I4(2); }, VT_BOOL, 0, "BOOL -1"},
      {[] { return I4(0); }, VT_BOOL, 0, "BOOL 0"},
      {[] { return I2(-32768); }, VT_I4, 0, "I4 -32768"},
      {[] { return UI4(4000000000u); }, VT_BSTR, 0, "BSTR \"4000000000\""},
      {[] { return UI1(200); }, VT_I2, 0, "I2 200"},
      {[] { return Int(12); }, VT_I4, 0, "I4 12"},
      {[] { return Bool(true); }, VT_I4, 0, "I4 -1"},
      {[] { return Bool(true); }, VT_UI1, 0, "UI1 255"},
      {[] { return Bool(true); }, VT_BSTR, 0, "BSTR \"-1\""},
      {[] { return Bool(false); }, VT_BSTR, 0, "BSTR \"0\""},
      {[] { return Bool(true); }, VT_BSTR, VARIANT_ALPHABOOL, "BSTR \"True\""},
      {[] { return Bool(false); }, VT_BSTR, VARIANT_ALPHABOOL, "BSTR \"False\""},
      {[] { return Str(u"  -42 "); }, VT_I4, 0, "I4 -42"},
      {[] { return Str(u"+17"); }, VT_I2, 0, "I2 17"},
      {[] { return Str(u"2.5"); }, VT_I4, 0, "I4 2"},
      {[] { return Str(u"3.5"); }, VT_I4, 0, "I4 4"},
      {[] { return Str(u"-1.75"); }, VT_I4, 0, "I4 -2"},
      {[] { return Str(u"4294967295"); }, VT_UI4, 0, "UI4 4294967295"},
      {[] { return Str(u"True"); }, VT_BOOL, 0, "BOOL -1"},
      {[] { return Str(u"false"); }, VT_BOOL, 0, "BOOL 0"},
      {[] { return Str(u"5"); }, VT_BOOL, 0, "BOOL -1"},
      {[] { return Str(u"Text"); }, VT_BSTR, 0, "BSTR \"Text\""},
      {[] { return Null(); }, VT_NULL, 0, "vt 1"},
  };
  for (const Case& c : cases) {
    VARIANT source = c.source();
    // Names the row in a failure message, since every row runs through the same checks.
    SCOPED_TRACE(Describe(source) + " -> " + c.expected);
    // The destination must be a valid variant because a conversion clears what it held; an
    // uninitialized one could make it free a stray pointer.
    VARIANT result = Empty();
    ASSERT_EQ(VariantChangeType(&result, &source, c.flags, c.vt), S_OK);
    EXPECT_EQ(Describe(result), c.expected);
    // Both variants are cleared, as the conversion leaves the source with its own string and the
    // result may hold another.
    EXPECT_EQ(VariantClear(&result), S_OK);
    EXPECT_EQ(VariantClear(&source), S_OK);
  }
}

TEST_F(BstrVariantTest, BadConversionsAreRefusedAndLeaveTheDestination) {
  struct Case {
    std::function<VARIANT()> source;
    VARTYPE vt;
    HRESULT expected;
  };
  // Two kinds of refusal are kept apart. Text that is no number is a type mismatch, while a number
  // outside the target's range overflows: 40000 exceeds 32767, 256 exceeds 255, and 0x80000000 is
  // one past the largest LONG. Types that cannot be converted to at all give the bad type error.
  const Case cases[] = {
      {[] { return Str(u"abc"); }, VT_I4, DISP_E_TYPEMISMATCH},
      {[] { return Str(u""); }, VT_I4, DISP_E_TYPEMISMATCH},
      {[] { return Str(u"12x"); }, VT_I2, DISP_E_TYPEMISMATCH},
      {[] { return Str(u"maybe"); }, VT_BOOL, DISP_E_TYPEMISMATCH},
      {[] { return Str(u"70000"); }, VT_I2, DISP_E_OVERFLOW},
      {[] { return Str(u"99999999999999999999999999999"); }, VT_I4, DISP_E_OVERFLOW},
      {[] { return I4(-1); }, VT_UI4, DISP_E_OVERFLOW},
      {[] { return I4(256); }, VT_UI1, DISP_E_OVERFLOW},
      {[] { return I4(40000); }, VT_I2, DISP_E_OVERFLOW},
      {[] { return UI4(0x80000000u); }, VT_I4, DISP_E_OVERFLOW},
      {[] { return Null(); }, VT_I4, DISP_E_TYPEMISMATCH},
      {[] { return I4(1); }, VT_DISPATCH, DISP_E_TYPEMISMATCH},
      {[] { return Str(u"x"); }, VT_UNKNOWN, DISP_E_TYPEMISMATCH},
      {[] { return I4(1); }, static_cast<VARTYPE>(0x0FFF), DISP_E_BADVARTYPE},
      {[] { return I4(1); }, VT_VARIANT, DISP_E_BADVARTYPE},
      {[] {
         // Here the source itself carries the unknown type, while the target type is a valid one.
         VARIANT v = Empty();
         v.vt = 0x0FFF;
         return v;
       },
       VT_I4, DISP_E_BADVARTYPE},
  };
  for (const Case& c : cases) {
    VARIANT source = c.source();
    SCOPED_TRACE(Describe(source) + " -> vt " + std::to_string(c.vt));
    // Starts with a recognizable value, so the check below shows that a refused conversion did not
    // touch it.
    VARIANT result = I4(99);
    EXPECT_EQ(VariantChangeType(&result, &source, 0, c.vt), c.expected);
    EXPECT_EQ(Describe(result), "I4 99");
    // VariantClear refuses the unknown type, as a later test shows, and such a source holds
    // nothing to free.
    if (source.vt != 0x0FFF) {
      EXPECT_EQ(VariantClear(&source), S_OK);
    }
  }
}

// An object whose references are counted, and whose value property answers 7 when asked.
class Counted final : public IDispatch {
 public:
  // The object has a single base chain, so one pointer serves for both interfaces. For any other
  // interface the output is set to null before the error is returned.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      // The pointer handed out carries its own reference, which the receiver has to release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Counts down but never deletes: the object is a local variable of the test, which still reads
  // refs after the last release.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // Answers one request, reading the default value. Other members, calls without the
    // property-get flag and calls with no place for a result are refused.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = 7;
    return S_OK;
  }
  // Starts at 1 for the test's own hold on the object, so the count returns to 1 when every
  // variant is cleared.
  ULONG refs = 1;
};

TEST_F(BstrVariantTest, ClearAndCopyOwnWhatTheyHold) {
  Counted object;
  VARIANT held = Empty();
  held.vt = VT_DISPATCH;
  held.pdispVal = &object;
  // Filling the variant by hand adds no reference, so it is taken here to match the release that
  // VariantClear will do. The count is now 2.
  object.AddRef();
  VARIANT copy = Empty();
  ASSERT_EQ(VariantCopy(&copy, &held), S_OK);
  // The test's reference, the one in held and the one in copy make 3.
  EXPECT_EQ(object.refs, 3u);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(object.refs, 2u);

  VARIANT unknown = Empty();
  ASSERT_EQ(VariantChangeType(&unknown, &held, 0, VT_UNKNOWN), S_OK);
  // The conversion gives the same object under its base interface and takes another reference,
  // while held keeps its own.
  EXPECT_EQ(unknown.punkVal, static_cast<IUnknown*>(&object));
  EXPECT_EQ(object.refs, 3u);
  VARIANT number = Empty();
  // An object is no text, so its value property is read, which gives the number 7, and that is
  // converted to "7".
  ASSERT_EQ(VariantChangeType(&number, &held, 0, VT_BSTR), S_OK);  // through the value property
  EXPECT_EQ(Describe(number), "BSTR \"7\"");
  // The flag forbids asking for the value property, so the object has no number to offer. The
  // refusal leaves the earlier string in number, which the next line frees.
  EXPECT_EQ(VariantChangeType(&number, &held, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  VariantClear(&number);
  VariantClear(&unknown);
  // With unknown already cleared the count goes from 2 to 1 here.
  VariantClear(&held);
  EXPECT_EQ(object.refs, 1u);

  // A reference is not owned: clearing it frees nothing.
  BSTR text = SysAllocString(u"kept");
  VARIANT reference = Empty();
  reference.vt = VT_BYREF | VT_BSTR;
  // Points at the local variable text rather than holding a string of its own.
  reference.pbstrVal = &text;
  EXPECT_EQ(VariantClear(&reference), S_OK);
  EXPECT_EQ(reference.vt, VT_EMPTY);
  // The variant is empty now, but the string is still readable and is freed later by the test.
  EXPECT_EQ(std::u16string(text), u"kept");

  // A copied string is a new string with the same bytes.
  VARIANT source = Str(u"abc");
  // Holds a number beforehand, so the copy has to replace an existing value.
  VARIANT target = I4(1);
  ASSERT_EQ(VariantCopy(&target, &source), S_OK);
  // Distinct pointers matter because both variants are cleared below; a shared string would be
  // freed twice.
  EXPECT_NE(target.bstrVal, source.bstrVal);
  EXPECT_EQ(Describe(target), "BSTR \"abc\"");
  VariantClear(&target);
  VariantClear(&source);
  SysFreeString(text);

  VARIANT bad = Empty();
  bad.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  // Copying checks the source type just as clearing does. target was cleared above, so it owns
  // nothing at this point.
  EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
}

TEST_F(BstrVariantTest, ReferencesAreReadAsTheirValues) {
  LONG number = 1234;
  VARIANT byNumber = Empty();
  byNumber.vt = VT_BYREF | VT_I4;
  byNumber.plVal = &number;
  VARIANT inner = Str(u"-5");
  VARIANT byVariant = Empty();
  byVariant.vt = VT_BYREF | VT_VARIANT;
  // The reference leads to a second variant, which holds a string. Reading the value takes two
  // steps: from byVariant to inner, then from inner to "-5".
  byVariant.pvarVal = &inner;

  VARIANT result = Empty();
  ASSERT_EQ(VariantChangeType(&result, &byNumber, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(result), "BSTR \"1234\"");
  // result still holds the string "1234" from the conversion before; it is passed on uncleared, as
  // freeing the old content is the conversion's task.
  ASSERT_EQ(VariantChangeType(&result, &byNumber, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(result), "I4 1234");
  ASSERT_EQ(VariantChangeType(&result, &byVariant, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(result), "I4 -5");
  // The target type equals the type of the inner string, yet the result must be a string of its
  // own, as the pointer check below confirms.
  ASSERT_EQ(VariantChangeType(&result, &byVariant, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(result), "BSTR \"-5\"");
  EXPECT_NE(result.bstrVal, inner.bstrVal);  // a copy, the referenced string stays its owner's
  VariantClear(&result);

  // In place: the string the variant held is freed by the conversion.
  VARIANT inPlace = Str(u"77");
  // Source and destination are the same variant, so the text must be fully read before the string
  // is released and the number stored.
  ASSERT_EQ(VariantChangeType(&inPlace, &inPlace, 0, VT_I2), S_OK);
  EXPECT_EQ(Describe(inPlace), "I2 77");
  // Of the variants left, inner alone owns a string. The two references own nothing, and inPlace
  // now holds a plain number.
  VariantClear(&inner);
}

}  // namespace
