// The checks every part of a store file shares: a fault is a StoreError naming the file and the place.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

#include "sim/Store.h"
#include "sim/Text.h"

namespace sim {

struct JsonChecks {
  std::string source;

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw StoreError(source + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  void OnlyKeys(const nlohmann::json& j, const std::string& where,
                std::initializer_list<const char*> keys) const {
    if (!j.is_object()) Fail(where, "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (const char* k : keys) known = known || it.key() == k;
      if (!known) Fail(where, "unknown key \"" + it.key() + "\"");
    }
  }

  std::u16string Text(const nlohmann::json& j, const std::string& where) const {
    if (!j.is_string()) Fail(where, "expected a string");
    auto text = FromUtf8(j.get_ref<const std::string&>());
    if (!text) Fail(where, "not UTF-8");
    return *text;
  }
};

}  // namespace sim
