// Names compared in any letter case the way Windows compares folder names: Unicode simple case folding of
// the letters that have case in the Basic Multilingual Plane.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/Text.h"

namespace sim {
namespace casefold {

// first..last fold by adding delta; an alternating range folds only the letters of first's parity (each
// capital is followed by its small letter).
struct Range {
  // Both ends belong to the range; a letter that follows no pattern has a range of its own, with
  // first equal to last.
  char16_t first, last;
  // Negative where the folded letter has the lower code: 0x0178 with -121 gives 0x00FF.
  int delta;
  // Parity is counted from first, so a range may start at an odd code: in the one from 0x0139,
  // 0x0139 folds to 0x013A and 0x013A stays.
  bool alternating;
};

// The ranges must stay sorted by first and must not overlap, because FoldCase stops at the first
// range that begins above its character. A row added out of order could hide the rows after it or
// never be reached.
inline constexpr Range kRanges[] = {
    {0x0041, 0x005A, 32, false},    {0x00B5, 0x00B5, 775, false},   {0x00C0, 0x00D6, 32, false},
    {0x00D8, 0x00DE, 32, false},    {0x0100, 0x012F, 1, true},      {0x0132, 0x0137, 1, true},
    {0x0139, 0x0148, 1, true},      {0x014A, 0x0177, 1, true},      {0x0178, 0x0178, -121, false},
    {0x0179, 0x017E, 1, true},      {0x017F, 0x017F, -268, false},  {0x0181, 0x0181, 210, false},
    {0x0182, 0x0182, 1, false},     {0x0184, 0x0184, 1, false},     {0x0186, 0x0186, 206, false},
    {0x0187, 0x0187, 1, false},     {0x0189, 0x018A, 205, false},   {0x018B, 0x018B, 1, false},
    {0x018E, 0x018E, 79, false},    {0x018F, 0x018F, 202, false},   {0x0190, 0x0190, 203, false},
    {0x0191, 0x0191, 1, false},     {0x0193, 0x0193, 205, false},   {0x0194, 0x0194, 207, false},
    {0x0196, 0x0196, 211, false},   {0x0197, 0x0197, 209, false},   {0x0198, 0x0198, 1, false},
    {0x019C, 0x019C, 211, false},   {0x019D, 0x019D, 213, false},   {0x019F, 0x019F, 214, false},
    {0x01A0, 0x01A0, 1, false},     {0x01A2, 0x01A2, 1, false},     {0x01A4, 0x01A4, 1, false},
    {0x01A6, 0x01A6, 218, false},   {0x01A7, 0x01A7, 1, false},     {0x01A9, 0x01A9, 218, false},
    {0x01AC, 0x01AC, 1, false},     {0x01AE, 0x01AE, 218, false},   {0x01AF, 0x01AF, 1, false},
    {0x01B1, 0x01B2, 217, false},   {0x01B3, 0x01B3, 1, false},     {0x01B5, 0x01B5, 1, false},
    {0x01B7, 0x01B7, 219, false},   {0x01B8, 0x01B8, 1, false},     {0x01BC, 0x01BC, 1, false},
    {0x01C4, 0x01C4, 2, false},     {0x01C5, 0x01C5, 1, false},     {0x01C7, 0x01C7, 2, false},
    {0x01C8, 0x01C8, 1, false},     {0x01CA, 0x01CA, 2, false},     {0x01CB, 0x01DC, 1, true},
    {0x01DE, 0x01EF, 1, true},      {0x01F1, 0x01F1, 2, false},     {0x01F2, 0x01F4, 1, true},
    {0x01F6, 0x01F6, -97, false},   {0x01F7, 0x01F7, -56, false},   {0x01F8, 0x021F, 1, true},
    {0x0220, 0x0220, -130, false},  {0x0222, 0x0233, 1, true},      {0x023A, 0x023A, 10795, false},
    {0x023B, 0x023B, 1, false},     {0x023D, 0x023D, -163, false},  {0x023E, 0x023E, 10792, false},
    {0x0241, 0x0241, 1, false},     {0x0243, 0x0243, -195, false},  {0x0244, 0x0244, 69, false},
    {0x0245, 0x0245, 71, false},    {0x0246, 0x024F, 1, true},      {0x0345, 0x0345, 116, false},
    {0x0370, 0x0373, 1, true},      {0x0376, 0x0376, 1, false},     {0x037F, 0x037F, 116, false},
    {0x0386, 0x0386, 38, false},    {0x0388, 0x038A, 37, false},    {0x038C, 0x038C, 64, false},
    {0x038E, 0x038F, 63, false},    {0x0391, 0x03A1, 32, false},    {0x03A3, 0x03AB, 32, false},
    {0x03C2, 0x03C2, 1, false},     {0x03CF, 0x03CF, 8, false},     {0x03D0, 0x03D0, -30, false},
    {0x03D1, 0x03D1, -25, false},   {0x03D5, 0x03D5, -15, false},   {0x03D6, 0x03D6, -22, false},
    {0x03D8, 0x03EF, 1, true},      {0x03F0, 0x03F0, -54, false},   {0x03F1, 0x03F1, -48, false},
    {0x03F4, 0x03F4, -60, false},   {0x03F5, 0x03F5, -64, false},   {0x03F7, 0x03F7, 1, false},
    {0x03F9, 0x03F9, -7, false},    {0x03FA, 0x03FA, 1, false},     {0x03FD, 0x03FF, -130, false},
    {0x0400, 0x040F, 80, false},    {0x0410, 0x042F, 32, false},    {0x0460, 0x0481, 1, true},
    {0x048A, 0x04BF, 1, true},      {0x04C0, 0x04C0, 15, false},    {0x04C1, 0x04CE, 1, true},
    {0x04D0, 0x052F, 1, true},      {0x0531, 0x0556, 48, false},    {0x10A0, 0x10C5, 7264, false},
    {0x10C7, 0x10C7, 7264, false},  {0x10CD, 0x10CD, 7264, false},  {0x1E00, 0x1E95, 1, true},
    {0x1E9B, 0x1E9B, -58, false},   {0x1E9E, 0x1E9E, -7615, false}, {0x1EA0, 0x1EFF, 1, true},
    {0x1F08, 0x1F0F, -8, false},    {0x1F18, 0x1F1D, -8, false},    {0x1F28, 0x1F2F, -8, false},
    {0x1F38, 0x1F3F, -8, false},    {0x1F48, 0x1F4D, -8, false},    {0x1F59, 0x1F5F, -8, true},
    {0x1F68, 0x1F6F, -8, false},    {0x1F88, 0x1F8F, -8, false},    {0x1F98, 0x1F9F, -8, false},
    {0x1FA8, 0x1FAF, -8, false},    {0x1FB8, 0x1FB9, -8, false},    {0x1FBA, 0x1FBB, -74, false},
    {0x1FBC, 0x1FBC, -9, false},    {0x1FBE, 0x1FBE, -7173, false}, {0x1FC8, 0x1FCB, -86, false},
    {0x1FCC, 0x1FCC, -9, false},    {0x1FD8, 0x1FD9, -8, false},    {0x1FDA, 0x1FDB, -100, false},
    {0x1FE8, 0x1FE9, -8, false},    {0x1FEA, 0x1FEB, -112, false},  {0x1FEC, 0x1FEC, -7, false},
    {0x1FF8, 0x1FF9, -128, false},  {0x1FFA, 0x1FFB, -126, false},  {0x1FFC, 0x1FFC, -9, false},
    {0x2126, 0x2126, -7517, false}, {0x212A, 0x212A, -8383, false}, {0x212B, 0x212B, -8262, false},
    {0x2132, 0x2132, 28, false},    {0x2160, 0x216F, 16, false},    {0x2183, 0x2183, 1, false},
    {0x24B6, 0x24CF, 26, false},    {0x2C00, 0x2C2F, 48, false},    {0x2C60, 0x2C60, 1, false},
    {0x2C67, 0x2C6B, 1, true},      {0x2C72, 0x2C72, 1, false},     {0x2C75, 0x2C75, 1, false},
    {0x2C80, 0x2CE3, 1, true},      {0xA640, 0xA66D, 1, true},      {0xA680, 0xA69B, 1, true},
    {0xA722, 0xA72F, 1, true},      {0xA732, 0xA76F, 1, true},      {0xA779, 0xA77C, 1, true},
    {0xA77E, 0xA787, 1, true},      {0xA790, 0xA793, 1, true},      {0xA796, 0xA7A9, 1, true},
    {0xFF21, 0xFF3A, 32, false},
};

}  // namespace casefold

// Maps one UTF-16 unit to one unit, the same in every locale. 0x00C9 lies in 0x00C0..0x00D6 and
// becomes 0x00E9. Surrogates are in no range, so characters outside the Basic Multilingual Plane
// pass unchanged.
constexpr char16_t FoldCase(char16_t c) noexcept {
  for (const casefold::Range& range : casefold::kRanges) {
    // Later ranges begin higher still, so none can match. 0x00D7 lies in the gap between 0x00D6
    // and 0x00D8 and leaves here unchanged.
    if (c < range.first) break;
    if (c > range.last) continue;
    // An odd distance from first marks a letter that is already folded: 0x0101 is 1 above 0x0100
    // and is returned as it is.
    if (range.alternating && ((c - range.first) & 1) != 0) return c;
    // The sum is an int, hence the cast back. The result is not looked up again, so each delta
    // must lead straight to the final form: 0x03A3 and 0x03C2 both give 0x03C3 in one step.
    return static_cast<char16_t>(c + range.delta);
  }
  return c;
}

// The result has the same length as the text, since each unit is replaced in place. Foldings that
// would lengthen a text are not made: 0x1E9E becomes the single letter 0x00DF, not two letters s.
inline std::u16string FoldCase(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

// The one comparison of names in any case (folders, menu and button captions, dispatch names).
inline bool SameTextAnyCase(std::u16string_view a, std::u16string_view b) {
  // Passing both ends of both texts makes different lengths unequal without reading past the
  // shorter one. Folding happens unit by unit during the comparison, so no folded copies are built
  // and it stops at the first difference.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}
// The same for UTF-8 texts (process and file names, script arguments).
inline bool SameTextAnyCase(std::string_view a, std::string_view b) {
  // Converting first lets letters beyond ASCII fold too. Byte lengths could not be compared
  // instead: 0x023A takes two bytes in UTF-8, but its folded form 0x2C65 takes three.
  return SameTextAnyCase(FromUtf8Lossy(a), FromUtf8Lossy(b));
}

}  // namespace sim
