// The store loader's quick JSON reader: the same events as nlohmann's parser where it reads a text, and it
// gives up on every text that parser refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "../../sim/model/QuickJson.h"

namespace sim {
namespace {

// Every event as a line, in the form both readers give it.
struct Recorder {
  // Each callback becomes one line here, with the kind of value in front, so comparing two of
  // these vectors checks order, type and text together. The number 7 read as signed gives "int 7",
  // read as unsigned "unsigned 7", and the two don't match.
  std::vector<std::string> events;
  bool null() { return Add("null"); }
  bool boolean(bool v) { return Add(v ? "true" : "false"); }
  bool number_integer(std::int64_t v) { return Add("int " + std::to_string(v)); }
  bool number_unsigned(std::uint64_t v) { return Add("unsigned " + std::to_string(v)); }
  bool number_float(double v, const std::string&) { return Add("float " + std::to_string(v)); }
  bool string(std::string& v) { return Add("string " + v); }
  bool binary(nlohmann::json::binary_t&) { return Add("binary"); }
  bool key(std::string& v) { return Add("key " + v); }
  // The size passed in is left out of the line, so two readers may announce different sizes, or
  // none, and still compare equal.
  bool start_object(std::size_t) { return Add("{"); }
  bool end_object() { return Add("}"); }
  bool start_array(std::size_t) { return Add("["); }
  bool end_array() { return Add("]"); }
  // Adds no event; returning false ends the parse, so a refusal shows in Outcome::ok alone.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
  // Returns true because a false result from a callback tells nlohmann's parser to stop.
  bool Add(std::string e) {
    events.push_back(std::move(e));
    return true;
  }
};

// When ok is false, events may still hold the lines recorded before the reader stopped.
struct Outcome {
  bool ok;
  std::vector<std::string> events;
};

Outcome Quick(const std::string& text) {
  Recorder r;
  // The view doesn't own its characters; text belongs to the caller and outlives both the input
  // and the parse.
  quickjson::Input in{std::string_view(text)};
  const bool ok = quickjson::Parse(in, r);
  return {ok, r.events};
}

Outcome Full(const std::string& text) {
  Recorder r;
  // sax_parse is strict by default, so anything but whitespace after the value is refused, as in
  // "[1] x".
  const bool ok = nlohmann::json::sax_parse(text, &r);
  return {ok, r.events};
}

TEST(QuickJsonTest, ReadsWhatTheFullParserReadsAndGivesUpOnTheRest) {
  struct Row {
    std::string text;
    bool quick;  // whether the quick reader takes it; the full parser takes every text it takes
  };
  // The false rows before "Refused by both" are texts nlohmann accepts. For example,
  // 18446744073709551615 is 2^64 - 1 and fits an unsigned 64-bit integer; one more no longer fits,
  // and nlohmann turns it into a float while the quick reader gives up.
  const Row rows[] = {
      {R"({"a": [1, -2, 0, -0, true, false, null, "x"], "b": {}, "c": [], "d": {"e": [[]]}})", true},
      {" \t\r\n[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u0000 \\u00e9 \\u20AC\"] \n", true},
      {"[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"]", true},
      {"[18446744073709551615, 9223372036854775807, -9223372036854775808]", true},
      {"\"top\"", true},
      {"7", true},
      {"[1.5]", false},
      {"[1e3]", false},
      {"[18446744073709551616]", false},
      {"[-9223372036854775809]", false},
      {R"(["\ud83d\ude00"])", false},
      {"\xef\xbb\xbf{}", false},
      // Refused by both.
      {"", false},
      {"[01]", false},
      {"[1,]", false},
      {R"({"a"})", false},
      {R"({"a": 1,})", false},
      {R"({"a" 1})", false},
      {"[1] x", false},
      {"[\"a\x01\"]", false},
      {"[\"\xc0\x80\"]", false},
      {"[\"\xed\xa0\x80\"]", false},
      {"[\"\xf4\x90\x80\x80\"]", false},
      {"[\"\xe2\x82\"]", false},
      {"[\"\xff\"]", false},
      {"[\"abc", false},
      {"[\"\\x\"]", false},
      {"[\"\\u12G4\"]", false},
      {"[-]", false},
      {"[tru]", false},
      {"[nul", false},
      {"{\"a\": 1", false},
      {"[}", false},
      {"{]", false},
      {"/* c */ {}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Outcome quick = Quick(row.text), full = Full(row.text);
    EXPECT_EQ(quick.ok, row.quick);
    // Events are compared only after success, since a reader that gave up leaves a partial list.
    if (quick.ok) {
      EXPECT_TRUE(full.ok);
      EXPECT_EQ(quick.events, full.events);
    }
    if (!full.ok) {
      EXPECT_FALSE(quick.ok);
    }
  }
}

TEST(QuickJsonTest, AFileReadInPiecesGivesTheSameEvents) {
  // Strings with escapes and multi-byte characters long enough to cross the reader's pieces anywhere.
  std::mt19937 random(3);
  // The pieces differ in length, and escapes and multi-byte characters mix at random, so their
  // offsets in the file keep shifting. The generator's fixed seed makes the text the same on each
  // run.
  const char* pieces[] = {"plain text ",  "\\r\\n",           "\\\"",   "\xc3\xa9",
                          "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\\u00e9"};
  std::string text = "{\"messages\": [";
  for (int i = 0; i < 20000; ++i) {
    text += i ? ", " : "";
    text += "{\"id\": " + std::to_string(i) + ", \"body\": \"";
    for (int k = 0; k < 20; ++k) text += pieces[random() % std::size(pieces)];
    text += "\", \"ok\": true}";
  }
  text += "]}";
  // 2u << 20 is 2097152 bytes. The check stops the test if the text is ever made too short to need
  // many reads.
  ASSERT_GT(text.size(), 2u << 20);
  const auto path = std::filesystem::temp_directory_path() / "qp-quick-json-test.json";
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);

  Recorder r;
  // The unique_ptr closes the file even when an assertion leaves the test early; Input gets only
  // the raw pointer, so the file must stay open until Parse returns.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.string().c_str(), "rb"), &std::fclose);
  ASSERT_TRUE(in);
  quickjson::Input input(in.get());
  EXPECT_TRUE(quickjson::Parse(input, r));
  EXPECT_EQ(r.events, Full(text).events);
  // Closed before the removal, because Windows doesn't delete a file that is still open through
  // fopen.
  in.reset();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace sim
