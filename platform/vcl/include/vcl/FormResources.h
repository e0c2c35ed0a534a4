// Stored forms embedded in a module (qp_embed_forms) and found by class name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vcl {

// The text of the form of class `className` embedded in the module that contains this code (resources
// are named after the class in upper case), or nothing.
std::optional<std::string> FindFormResource(std::string_view className);

namespace detail {
// Used by the table that qp_embed_forms generates on the native target.
struct FormResourceEntry {
  FormResourceEntry(const char* name, const unsigned char* data, unsigned long size);
};
}  // namespace detail

}  // namespace vcl
