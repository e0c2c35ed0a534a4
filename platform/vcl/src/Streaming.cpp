// Reading a stored form into a component tree and writing a tree back as text.
#include "vcl/Streaming.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "FormText.h"
#include "Internal.h"
#include "qp/com/unique.h"

namespace vcl {
namespace detail {
namespace {

// Keys must be lower case, because IntegerIdent lowers the name before the lookup. Values hold red
// in the lowest byte and blue in the third, so clred is 0x0000FF and clblue 0xFF0000.
const std::map<std::string, long long>& IntegerIdents() {
  static const std::map<std::string, long long> idents = {
      {"clblack", 0x000000},  {"clmaroon", 0x000080},   {"clgreen", 0x008000}, {"clolive", 0x008080},
      {"clnavy", 0x800000},   {"clpurple", 0x800080},   {"clteal", 0x808000},  {"clgray", 0x808080},
      {"clsilver", 0xC0C0C0}, {"clred", 0x0000FF},      {"cllime", 0x00FF00},  {"clyellow", 0x00FFFF},
      {"clblue", 0xFF0000},   {"clfuchsia", 0xFF00FF},  {"claqua", 0xFFFF00},  {"clwhite", 0xFFFFFF},
      {"clnone", 0x1FFFFFFF}, {"cldefault", 0x20000000}};
  return idents;
}

// The value of a colour constant (without case), or nullptr.
const long long* IntegerIdent(const std::string& ident) {
  const auto found = IntegerIdents().find(LowerCase(ident));
  return found == IntegerIdents().end() ? nullptr : &found->second;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// Reading ---------------------------------------------------------------------------------------------

struct ReadContext {
  TComponent& root;
  std::vector<TComponent*> created;  // in creation order
  // A component reference waiting for its target, which may stand further down in the form.
  // ResolveFixups sets it once all components exist.
  struct Fixup {
    TObject* instance;
    const TPropInfo* prop;
    std::string name;
    int line;
  };
  std::vector<Fixup> fixups;

  [[noreturn]] static void Fail(int line, const std::string& what) {
    throw EReadError(Format("Line %d: %s", line, what));
  }

  // Properties of the root come first, then the children, then the references. csReading covers
  // just the root's own properties; csLoading is still set when this returns, and
  // ReadComponentText takes over from there.
  void ReadRoot(const FormObject& form) {
    if (!SameText(form.className, root.ClassName()))
      Fail(form.line,
           "expected a form of class " + root.ClassName() + " but found one of class " + form.className);
    IncludeState(root, csLoading);
    IncludeState(root, csReading);
    if (!form.name.empty() && root.Name() != form.name) Guard(form.line, [&] { root.SetName(form.name); });
    ReadProperties(root, form.properties);
    ExcludeState(root, csReading);
    for (const FormObject& child : form.children) ReadChild(child, root);
    ResolveFixups();
  }

  template <class F>
  void Guard(int line, F&& f) {
    // Setters and constructors run in here may throw errors that know nothing of the form, so the
    // line is put in front of their message. An EReadError passes unchanged, since those raised by
    // Fail already name a line, often a more exact one.
    try {
      f();
    } catch (EReadError&) {
      throw;
    } catch (Exception& e) {
      Fail(line, e.Message());
    }
  }

  // An inherited entry must match a component root already has, by name and class; it gets the new
  // property values but is not recorded in created, so a failed read does not free it. Other
  // entries create a component.
  void ReadChild(const FormObject& form, TComponent& container) {
    TComponent* component = nullptr;
    if (form.inherited) {
      component = root.FindComponent(form.name);
      if (!component)
        Fail(form.line, "expected an inherited component named " + form.name + " but there is none");
      if (!SameText(component->ClassName(), form.className))
        Fail(form.line, "expected " + form.name + " to be of class " + component->ClassName() +
                            " but the form says " + form.className);
    } else {
      TClass cls = FindClass(form.className);
      if (!cls) Fail(form.line, "expected a registered class but found " + form.className);
      if (!cls->IsComponentClass()) Fail(form.line, "expected a component class but found " + form.className);
      Guard(form.line, [&] {
        // The flag is up just for this constructor call, and the scope guard lowers it even if the
        // constructor throws.
        gConstructingForReader = true;
        const auto reset = qp::com::MakeScopeExit([] { gConstructingForReader = false; });
        // Root is the owner whatever the nesting, which is why the unique pointer can be released;
        // the container becomes the parent further down.
        component = cls->Create(&root).release();
      });
      // Recorded before naming and parenting, so a component whose name is rejected is still
      // freed.
      created.push_back(component);
      IncludeState(*component, csLoading);
      Guard(form.line, [&] { component->SetName(form.name); });
      Guard(form.line, [&] { component->SetParentComponent(&container); });
    }
    IncludeState(*component, csReading);
    ReadProperties(*component, form.properties);
    ExcludeState(*component, csReading);
    for (const FormObject& child : form.children) ReadChild(child, *component);
  }

  void ReadProperties(TPersistent& instance, const std::vector<FormProperty>& properties) {
    for (const FormProperty& p : properties) ReadProperty(instance, p.name, p.value, p.line);
  }

  // Resolves one stored property. A dotted name walks into sub-objects one step at a time:
  // Font.Name finds the object held by Font, then reads Name on it. A plain name is offered to
  // DefineProperties first and then looked up among the published properties.
  void ReadProperty(TPersistent& instance, std::string_view name, const FormValue& value, int line) {
    const TClassInfo& cls = instance.ClassType();
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
      const std::string head(name.substr(0, dot));
      const TPropInfo* p = cls.FindProperty(head);
      if (!p || p->Kind != TTypeKind::Class)
        Fail(line, "expected an object property of " + cls.Name() + " but found " + head);
      auto* sub = dynamic_cast<TPersistent*>(p->GetObj(&instance));
      if (!sub) Fail(line, "expected " + cls.Name() + "." + head + " to hold an object but it holds none");
      ReadProperty(*sub, name.substr(dot + 1), value, line);
      return;
    }
    // A defined property goes first: it may stand for a published one of the same name that is not
    // stored as such (read straight into the field).
    bool defined = false;
    Guard(line, [&] { defined = ReadDefined(instance, std::string(name), value); });
    if (defined) return;
    const TPropInfo* p = cls.FindProperty(name);
    if (!p || !p->Writable())
      Fail(line, "expected a property of " + cls.Name() + " but found " + std::string(name));
    Guard(line, [&] { Assign(instance, *p, value, line); });
  }

  // Wraps this single value in a TReader and lets the instance declare its defined properties to
  // it. The reader runs the callback whose name matches and sets handled_; false sends
  // ReadProperty on to the published properties.
  bool ReadDefined(TPersistent& instance, const std::string& name, const FormValue& value) {
    const std::string qualified = instance.ClassName() + "." + name;
    TReader reader(&root, name, qualified, &value);
    instance.DefineProperties(reader);
    return reader.handled_;
  }

  [[noreturn]] void Expected(const TPersistent& instance, const TPropInfo& p, const std::string& what,
                             const FormValue& value) {
    Fail(value.line, "expected " + what + " for " + instance.ClassName() + "." + p.Name + " but found " +
                         DescribeValue(value));
  }

  // Checks the parsed value against the kind the property declares and passes it to the setter.
  // Apart from colour names for integers there is no conversion between kinds, so a Boolean
  // written as 1 is refused. Component names are the exception to setting at once: they wait in
  // fixups.
  void Assign(TPersistent& instance, const TPropInfo& p, const FormValue& value, int line) {
    using K = FormValue::Kind;
    switch (p.Kind) {
      case TTypeKind::Integer: {
        long long v = 0;
        if (value.kind == K::Integer) {
          v = value.integer;
        } else if (const long long* named = value.kind == K::Ident ? IntegerIdent(value.ident) : nullptr) {
          v = *named;
        } else {
          Expected(instance, p, "an integer", value);
        }
        // An unsigned 32-bit value may be written as a negative one (a colour as $FFFFFFFF).
        if (v < 0 && p.Min == 0 && p.Max == 0xFFFFFFFFLL && v >= -0x80000000LL) v += 0x100000000LL;
        // By now -1 for a property ranging from 0 to 4294967295 has become 4294967295 and passes;
        // for a range of 0 to 255 it is still -1 and fails here.
        if (v < p.Min || v > p.Max)
          Fail(line, Format("expected an integer from %d to %d for %s.%s but found %d", p.Min, p.Max,
                            instance.ClassName(), p.Name, v));
        p.SetOrd(&instance, v);
        break;
      }
      case TTypeKind::Boolean:
        if (value.kind != K::Ident || !(SameText(value.ident, "True") || SameText(value.ident, "False")))
          Expected(instance, p, "True or False", value);
        p.SetOrd(&instance, SameText(value.ident, "True") ? 1 : 0);
        break;
      case TTypeKind::Enumeration: {
        const int v = value.kind == K::Ident ? p.Enum->ValueOf(value.ident) : -1;
        if (v < 0) Expected(instance, p, "one of " + Join(p.Enum->Values), value);
        p.SetOrd(&instance, v);
        break;
      }
      case TTypeKind::Set: {
        if (value.kind != K::Set) Expected(instance, p, "a set [" + Join(p.Enum->Values) + "]", value);
        long long bits = 0;
        for (const std::string& element : value.set) {
          const int v = p.Enum->ValueOf(element);
          // The bits must fit a 32-bit set, so an ordinal of 32 or more is refused like an unknown
          // name. Elements 0 and 2 give 1 | 4 = 5; naming an element twice changes nothing.
          if (v < 0 || v >= 32)
            Fail(line, "expected one of " + Join(p.Enum->Values) + " in " + instance.ClassName() + "." +
                           p.Name + " but found " + element);
          bits |= 1LL << v;
        }
        p.SetOrd(&instance, bits);
        break;
      }
      case TTypeKind::String:
        if (value.kind != K::String) Expected(instance, p, "a string", value);
        if (!value.ansiFits)
          Fail(line, "expected characters up to #255 in " + instance.ClassName() + "." + p.Name +
                         " but found a wider one");
        p.SetStr(&instance, value.ansi);
        break;
      case TTypeKind::WString:
        if (value.kind != K::String) Expected(instance, p, "a string", value);
        p.SetWStr(&instance, value.wide);
        break;
      case TTypeKind::Method: {
        if (value.kind != K::Ident) Expected(instance, p, "a method name", value);
        // Handlers are looked up in the root's class, not the instance's, and bound to root as the
        // object they run on.
        const TMethodEntry* m = root.ClassType().FindMethod(value.ident);
        if (!m)
          Fail(line, "expected a published method of " + root.ClassName() + " for " + instance.ClassName() +
                         "." + p.Name + " but found " + value.ident);
        // The event will call the code with its own parameters, so the signatures must be equal
        // before binding; a method or property without a recorded signature is refused too.
        if (!m->Code.Signature || !p.Signature || *m->Code.Signature != *p.Signature)
          Fail(line, "expected a method matching " + instance.ClassName() + "." + p.Name + " but " +
                         value.ident + " takes other parameters");
        p.SetMethod(&instance, TMethod{&root, m->Code});
        break;
      }
      case TTypeKind::Component:
        if (value.kind != K::Ident) Expected(instance, p, "a component name", value);
        // nil is settled at once; a name waits in fixups, as its component may not have been
        // created yet.
        if (SameText(value.ident, "nil")) {
          p.SetObj(&instance, nullptr);
          break;
        }
        fixups.push_back({&instance, &p, value.ident, line});
        break;
      case TTypeKind::Class: {
        auto* collection = dynamic_cast<TCollection*>(p.GetObj(&instance));
        if (!collection)
          Fail(line, "expected sub-properties (" + p.Name + ".Name = value) for " + instance.ClassName() +
                         "." + p.Name);
        if (value.kind != K::Collection) Expected(instance, p, "a collection <item ... end>", value);
        // The stored items replace those already there instead of adding to them, and an empty
        // stored collection leaves none.
        collection->Clear();
        for (const FormItem& item : value.items) {
          TCollectionItem* created = nullptr;
          Guard(item.line, [&] { created = collection->Add(); });
          ReadProperties(*created, item.properties);
        }
        break;
      }
    }
  }

  // Runs after the last child, so a reference may point forwards or backwards. The root is
  // compared by name first because FindComponent searches what it owns, not itself.
  void ResolveFixups() {
    for (const Fixup& f : fixups) {
      TComponent* target = SameText(root.Name(), f.name) ? &root : root.FindComponent(f.name);
      if (!target) Fail(f.line, "expected a component of " + root.ClassName() + " but found " + f.name);
      if (!target->InheritsFrom(f.prop->PropClass()))
        Fail(f.line, "expected a " + f.prop->PropClass().Name() + " for " + f.prop->Name + " but " + f.name +
                         " is a " + target->ClassName());
      Guard(f.line, [&] { f.prop->SetObj(f.instance, target); });
    }
  }
};

// Writing ---------------------------------------------------------------------------------------------

struct WriteContext {
  const TComponent& root;
  std::string out;

  static std::string Indent(int n) { return std::string(static_cast<size_t>(n) * 2, ' '); }

  // A string as quoted runs and #nnn codes, broken into lines of at most 64 characters joined by +.
  template <class Unit>
  static std::string Quote(const std::basic_string<Unit>& text, int indent) {
    if (text.empty()) return "''";
    std::vector<std::string> chunks;
    std::string chunk;
    bool quoted = false;
    size_t width = 0;
    // quoted tells whether a quote is open in chunk. The text it's followed by a line feed opens
    // one, doubles the apostrophe, closes the quote before the code and gives 'it''s'#10.
    for (Unit u : text) {
      const unsigned code = static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(u));
      // width counts characters of the text, not of the output, so #nnn codes and doubled quotes
      // can make a line longer than 64. The test stands before the character is added, so 130
      // characters split into 64, 64 and 2, and exactly 64 leave no empty chunk behind.
      if (width >= 64) {
        if (quoted) chunk += '\'';
        chunks.push_back(chunk);
        chunk.clear();
        quoted = false;
        width = 0;
      }
      if (code >= 32 && code < 127) {
        if (!quoted) chunk += '\'';
        quoted = true;
        chunk += static_cast<char>(code);
        if (code == '\'') chunk += '\'';
      } else {
        if (quoted) chunk += '\'';
        quoted = false;
        chunk.append("#").append(std::to_string(code));
      }
      ++width;
    }
    if (quoted) chunk += '\'';
    chunks.push_back(chunk);
    std::string result = chunks[0];
    for (size_t i = 1; i < chunks.size(); ++i) result += " +\n" + Indent(indent + 1) + chunks[i];
    return result;
  }

  static std::string Hex(const std::vector<uint8_t>& data, int indent) {
    std::string s = "{";
    for (size_t i = 0; i < data.size(); ++i) {
      // A new row starts at every 32nd byte, 64 digits wide: 33 bytes give two rows, no bytes give
      // {}.
      if (i % 32 == 0) s.append("\n").append(Indent(indent + 1));
      s += "0123456789ABCDEF"[data[i] >> 4];
      s += "0123456789ABCDEF"[data[i] & 15];
    }
    return s + "}";
  }

  void Line(int indent, const std::string& text) { out += Indent(indent) + text + "\n"; }

  void WriteObject(const TComponent& c, int indent, bool isRoot) {
    Line(indent, "object " + (c.Name().empty() ? c.ClassName() : c.Name() + ": " + c.ClassName()));
    WriteProperties(c, "", indent + 1);
    if (isRoot)
      for (int i = 0; i < c.ComponentCount(); ++i)
        if (const TComponent* child = c.Components(i)) WriteObject(*child, indent + 1, false);
    Line(indent, "end");
  }

  // Writes the published properties, then the defined ones. For a sub-object it calls itself with
  // the prefix extended, so Name inside Font comes out as Font.Name at the same indent, the dotted
  // form ReadProperty takes apart.
  void WriteProperties(const TPersistent& instance, const std::string& prefix, int indent) {
    for (const TPropInfo* p : instance.ClassType().Properties()) {
      if (!p->IsStored(&instance) || !p->Writable()) continue;
      const std::string name = prefix + p->Name;
      switch (p->Kind) {
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
        case TTypeKind::Enumeration:
        case TTypeKind::Set: {
          const long long v = p->GetOrd(&instance);
          // A value equal to the declared default is left out; reading then relies on a new object
          // starting with it.
          if (p->HasDefault && v == p->Default) break;
          Line(indent, name + " = " + Ordinal(*p, v));
          break;
        }
        case TTypeKind::String: {
          const std::string v = p->GetStr(&instance);
          if (!v.empty()) Line(indent, name + " = " + Quote(v, indent));
          break;
        }
        case TTypeKind::WString: {
          const std::u16string v = p->GetWStr(&instance);
          if (!v.empty()) Line(indent, name + " = " + Quote(v, indent));
          break;
        }
        case TTypeKind::Method: {
          const TMethod m = p->GetMethod(&instance);
          // Only handlers on root are written by name, because reading binds every method to root.
          if (!m.Assigned() || m.Data != &root) break;
          if (const TMethodEntry* e = root.ClassType().FindMethod(m.Code))
            Line(indent, name + " = " + e->Name);
          break;
        }
        case TTypeKind::Component: {
          auto* target = dynamic_cast<const TComponent*>(p->GetObj(&instance));
          if (!target || target->Name().empty()) break;
          // A reference is written only if ResolveFixups could find it again: the root itself or a
          // named component it owns.
          if (target == &root || target->Owner() == &root) Line(indent, name + " = " + target->Name());
          break;
        }
        case TTypeKind::Class: {
          auto* sub = dynamic_cast<const TPersistent*>(p->GetObj(&instance));
          if (!sub) break;
          if (auto* collection = dynamic_cast<const TCollection*>(sub))
            WriteCollection(*collection, name, indent);
          else
            WriteProperties(*sub, name + ".", indent);
          break;
        }
      }
    }
    TWriter writer(*this, &root, prefix, indent);
    // DefineProperties serves reading and writing alike, hence the cast from const. With a TWriter
    // the instance hands out its values, which the writer appends to out under the same prefix.
    const_cast<TPersistent&>(instance).DefineProperties(writer);
  }

  static std::string Ordinal(const TPropInfo& p, long long v) {
    switch (p.Kind) {
      case TTypeKind::Boolean:
        return v ? "True" : "False";
      case TTypeKind::Enumeration: {
        const std::string n = p.Enum->NameOf(v);
        return n.empty() ? IntToStr(v) : n;
      }
      case TTypeKind::Set: {
        std::vector<std::string> names;
        for (size_t i = 0; i < p.Enum->Values.size() && i < 32; ++i)
          if ((v >> i) & 1) names.push_back(p.Enum->Values[i]);
        return std::string("[").append(Join(names)).append("]");
      }
      default:
        return IntToStr(v);
    }
  }

  void WriteCollection(const TCollection& collection, const std::string& name, int indent) {
    if (collection.Count() == 0) {
      // Written even when empty, so that reading clears items the collection already has.
      Line(indent, name + " = <>");
      return;
    }
    Line(indent, name + " = <");
    for (int i = 0; i < collection.Count(); ++i) {
      Line(indent + 1, "item");
      WriteProperties(*collection.Items(i), "", indent + 2);
      Line(indent + 1, i + 1 == collection.Count() ? "end>" : "end");
    }
  }
};

}  // namespace detail

// ---- TReader ------------------------------------------------------------------------------------------

void TReader::Mismatch(const char* expected) const {
  throw EReadError(Format("Line %d: expected %s for %s but found %s", value_->line, expected, qualified_,
                          detail::DescribeValue(*value_)));
}

void TReader::DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                             const std::function<void(TWriter&)>&, bool) {
  // The reader holds one value while an instance may declare many names; all but the first match
  // are ignored. The last two parameters matter for writing only, so a stored value is read
  // whatever they say.
  if (handled_ || !SameText(name, name_) || !read) return;
  handled_ = true;
  read(*this);
}

void TReader::DefineBinaryProperty(const std::string& name,
                                   const std::function<void(const std::vector<uint8_t>&)>& read,
                                   const std::function<std::vector<uint8_t>()>&, bool) {
  if (handled_ || !SameText(name, name_) || !read) return;
  handled_ = true;
  // The kind is checked here because the callback receives bare bytes and has no TReader to check
  // with.
  if (value_->kind != detail::FormValue::Kind::Binary) Mismatch("binary data {...}");
  read(value_->binary);
}

std::string TReader::ReadString() {
  if (value_->kind != detail::FormValue::Kind::String || !value_->ansiFits) Mismatch("a string");
  return value_->ansi;
}

std::u16string TReader::ReadWideString() {
  if (value_->kind != detail::FormValue::Kind::String) Mismatch("a string");
  return value_->wide;
}

int TReader::ReadInteger() {
  if (value_->kind != detail::FormValue::Kind::Integer) Mismatch("an integer");
  // The parsed number can be wider than int, so 3000000000 is refused here instead of wrapping
  // round in the cast.
  if (value_->integer < INT32_MIN || value_->integer > INT32_MAX)
    Mismatch("an integer from -2147483648 to 2147483647");
  return static_cast<int>(value_->integer);
}

bool TReader::ReadBoolean() {
  const std::string ident = value_->kind == detail::FormValue::Kind::Ident ? value_->ident : std::string();
  if (!SameText(ident, "True") && !SameText(ident, "False")) Mismatch("True or False");
  return SameText(ident, "True");
}

std::string TReader::ReadIdent() {
  if (value_->kind != detail::FormValue::Kind::Ident) Mismatch("an identifier");
  return value_->ident;
}

std::vector<std::string> TReader::ReadStringList() {
  bool ok = value_->kind == detail::FormValue::Kind::List;
  std::vector<std::string> lines;
  if (ok) {
    for (const detail::FormValue& v : value_->list) {
      ok = ok && v.kind == detail::FormValue::Kind::String && v.ansiFits;
      lines.push_back(v.ansi);
    }
  }
  if (!ok) Mismatch("a list of strings ( ... )");
  return lines;
}

// ---- TWriter ------------------------------------------------------------------------------------------

void TWriter::DefineProperty(const std::string& name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& write, bool hasData) {
  if (!hasData || !write) return;
  // The line is left open after the equals sign. The callback must make one Write call, whose Emit
  // adds the value and the line end; none or two would break the text.
  context_.out += detail::WriteContext::Indent(indent_) + prefix_ + name + " = ";
  write(*this);
}

void TWriter::DefineBinaryProperty(const std::string& name,
                                   const std::function<void(const std::vector<uint8_t>&)>&,
                                   const std::function<std::vector<uint8_t>()>& write, bool hasData) {
  if (!hasData || !write) return;
  context_.out += detail::WriteContext::Indent(indent_) + prefix_ + name + " = ";
  Emit(detail::WriteContext::Hex(write(), indent_));
}

void TWriter::Emit(const std::string& text) {
  context_.out += text + "\n";
}
void TWriter::WriteString(const std::string& value) {
  Emit(detail::WriteContext::Quote(value, indent_));
}
void TWriter::WriteWideString(const std::u16string& value) {
  Emit(detail::WriteContext::Quote(value, indent_));
}
void TWriter::WriteInteger(long long value) {
  Emit(IntToStr(value));
}
void TWriter::WriteBoolean(bool value) {
  Emit(value ? "True" : "False");
}
void TWriter::WriteIdent(const std::string& value) {
  Emit(value);
}

// Each string goes on its own line one step in, and its continuation lines one step further. An
// empty list gives ().
void TWriter::WriteStringList(const std::vector<std::string>& values) {
  std::string text = "(";
  for (const std::string& v : values)
    text.append("\n")
        .append(detail::WriteContext::Indent(indent_ + 1))
        .append(detail::WriteContext::Quote(v, indent_ + 1));
  Emit(text + ")");
}

// ---- entry points ---------------------------------------------------------------------------------------

void DefineIntegerProperty(TFiler& filer, const std::string& name, int& value) {
  // The callbacks keep a reference to value, so it must stay alive until DefineProperty has run
  // them. Zero counts as no data and is not written; a stored zero is still read.
  filer.DefineProperty(
      name, [&value](TReader& r) { value = r.ReadInteger(); }, [&value](TWriter& w) { w.WriteInteger(value); },
      value != 0);
}

// Fills root from the text. If reading fails, the created components are freed and the state flags
// cleared, but properties already set on root or on inherited components keep their new values.
void ReadComponentText(std::string_view text, TComponent& root) {
  // Parsing happens outside the try: a syntax error leaves root untouched.
  const detail::FormObject form = detail::ParseForm(text);
  detail::ReadContext context{root, {}, {}};
  try {
    context.ReadRoot(form);
  } catch (...) {
    // Free what this read created (last first); each leaves the root's list.
    for (auto it = context.created.rbegin(); it != context.created.rend(); ++it) {
      // Freeing one component may already have freed another, so the pointer is looked up among
      // root's components, by address alone, before it is used.
      bool alive = false;
      for (int i = 0; i < root.ComponentCount(); ++i) alive = alive || root.Components(i) == *it;
      if (alive) (*it)->Free();
    }
    detail::ExcludeState(root, csReading);
    detail::ExcludeState(root, csLoading);
    throw;
  }
  // Comes after the references are resolved, so that Loaded code sees the finished tree; root
  // first, then the new components in creation order.
  detail::CallLoaded(root);
  for (TComponent* c : context.created) detail::CallLoaded(*c);
}

std::string FormClassName(std::string_view text) {
  try {
    // The whole text is parsed, so an error anywhere in it, not just in the heading, gives an
    // empty name.
    return detail::ParseForm(text).className;
  } catch (const EReadError&) {
    return {};
  }
}

std::string WriteComponentText(const TComponent& root) {
  detail::WriteContext context{root, {}};
  context.WriteObject(root, 0, true);
  return context.out;
}

}  // namespace vcl
