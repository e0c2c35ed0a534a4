// The table of script commands and expectations: each row names, documents, parses and runs one of them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "LineParser.h"

namespace sim::script {

class Runner;

// `lead` is the keyword sequence that chose the row, as the row lists it.
using ParseFn = void (*)(LineParser& p, Command& c, std::string_view lead);

struct Outcome {
  bool held = false;
  std::string expected, found;
};

struct CommandRow {
  const char* name;    // how Describe names the command
  const char* syntax;  // its forms as docs/oehost.md writes them, separated by " / "
  const char* leads;   // the keyword sequences that choose it, separated by '|'
  ParseFn parse;       // the arguments after the lead; nullptr: none
  void (*run)(Runner& r, const Command& c);
  bool needsHost;    // the host must be running; it settles afterwards
  bool showsNumber;  // Describe writes n= also when it is 0
};

struct ExpectRow {
  const char* name;
  const char* syntax;
  const char* leads;
  bool negatable;            // "expect no ..." is allowed
  const char* negationHint;  // added to the refusal of "no" (for example " (use the state absent)")
  ParseFn parse;
  Outcome (*check)(Runner& r, const Command& c);
};

std::span<const CommandRow> CommandRows();
// The "expect" command's arguments: "no" or "not", then an expectation's row and its arguments.
void ParseExpectation(LineParser& p, Command& c, std::string_view lead);
std::span<const ExpectRow> ExpectRows();

}  // namespace sim::script
