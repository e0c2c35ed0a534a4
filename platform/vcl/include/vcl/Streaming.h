// Stored forms in the text form format: reading a form into a component tree and writing one back.
//   object AddInModule: TAddInModule
//     AddinName = 'Quillpost'
//     OnCreate = ModuleCreate
//     object Toolbar: TToolbar
//       Controls = <
//         item
//           Caption = 'Go'#13#10
//         end>
//     end
//   end
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

namespace detail {
struct FormValue;
struct ReadContext;
struct WriteContext;
}  // namespace detail

// The reader as DefineProperties sees it: the value of the defined property being read.
class TReader : public TFiler {
 public:
  void DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                      const std::function<void(TWriter&)>& write, bool hasData) override;
  void DefineBinaryProperty(const std::string& name,
                            const std::function<void(const std::vector<uint8_t>&)>& read,
                            const std::function<std::vector<uint8_t>()>& write, bool hasData) override;

  // The value, converted; EReadError (naming the line) when it is of another kind.
  std::string ReadString();
  std::u16string ReadWideString();
  int ReadInteger();
  bool ReadBoolean();
  std::string ReadIdent();
  std::vector<std::string> ReadStringList();  // ( 'a' 'b' ... )
  TComponent* Root() const noexcept { return root_; }

 private:
  friend struct detail::ReadContext;
  TReader(TComponent* root, const std::string& name, const std::string& qualified,
          const detail::FormValue* value)
      : root_(root), name_(name), qualified_(qualified), value_(value) {}
  // EReadError: the value is not of the `expected` kind.
  [[noreturn]] void Mismatch(const char* expected) const;

  TComponent* root_;
  const std::string& name_;
  const std::string& qualified_;
  const detail::FormValue* value_;
  bool handled_ = false;
};

// The writer as DefineProperties sees it: each defined property with data writes one value.
class TWriter : public TFiler {
 public:
  void DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                      const std::function<void(TWriter&)>& write, bool hasData) override;
  void DefineBinaryProperty(const std::string& name,
                            const std::function<void(const std::vector<uint8_t>&)>& read,
                            const std::function<std::vector<uint8_t>()>& write, bool hasData) override;

  void WriteString(const std::string& value);
  void WriteWideString(const std::u16string& value);
  void WriteInteger(long long value);
  void WriteBoolean(bool value);
  void WriteIdent(const std::string& value);
  void WriteStringList(const std::vector<std::string>& values);
  const TComponent* Root() const noexcept { return root_; }

 private:
  friend struct detail::WriteContext;
  TWriter(detail::WriteContext& context, const TComponent* root, std::string prefix, int indent)
      : context_(context), root_(root), prefix_(std::move(prefix)), indent_(indent) {}
  void Emit(const std::string& text);

  detail::WriteContext& context_;
  const TComponent* root_;
  std::string prefix_;
  int indent_;
};

// A stored integer outside the published table, kept in `value` and written when it is not 0.
void DefineIntegerProperty(TFiler& filer, const std::string& name, int& value);

// Reads a stored form into `root`, whose class must be the form's: sets the root's name and properties,
// creates the components (owned by root) by class name and sets theirs, binds events to the root's
// published methods, resolves component references, sets the root's published fields and then calls
// Loaded. Anything unknown or malformed raises EReadError "Line <n>: <what was expected>"; the components
// this read created are freed again (values already set on the root stay).
void ReadComponentText(std::string_view text, TComponent& root);

// The root's class name as the form's first line gives it ("" when there is none).
std::string FormClassName(std::string_view text);

// Writes `root` and its components: values that are stored and differ from their defaults, in table
// order (base class first), then the defined properties.
std::string WriteComponentText(const TComponent& root);

}  // namespace vcl
