// Publishing a class: its properties (with kind, default and stored flag), methods and component fields.
//   static void DescribeClass(vcl::TClassBuilder<TFoo>& c) {
//     c.Property("Enabled", &TFoo::Enabled, &TFoo::SetEnabled).Default(true);
//     c.Property("OnClick", &TFoo::onClick_);
//     c.Method("ButtonClick", &TFoo::ButtonClick);
//   }
#pragma once

#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "vcl/Classes.h"

namespace vcl {
namespace detail {

// Turns the calls a class makes in its DescribeClass into run-time tables that work on a plain
// TObject pointer. ClassInfoOf builds a class's TClassInfo on first use, passes a TClassBuilder
// over it to DescribeClass, adds a factory where the class can have one, and then registers the
// result. Property picks the kind from the value type at compile time, with the help of these
// traits, and stores accessor lambdas that cast the object back to the described class. Method and
// Field append their entries in the same way, and a TProp refines the property entry just
// appended.
template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Enum = E;
};
template <class T>
struct IsMethodPtr : std::false_type {};
template <class S>
struct IsMethodPtr<TMethodPtr<S>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {
  using Element = T;
};

// Its address is stored instead of calling T::StaticClass() while a class is being described. The
// other class's information is then built only when asked for, so a class may publish a pointer to
// its own type without re-entering its own unfinished static initialisation.
template <class T>
const TClassInfo& StaticClassOf() {
  return T::StaticClass();
}

}  // namespace detail

// The stored accessors cast a TObject to C without a check, so an entry may only be used on an
// object of class C or a descendant.
template <class C>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo& info) : info_(info) {}

  // Refines the property just published.
  class TProp {
   public:
    // Holds a reference to the entry in the class's list, not a copy. Refinements are therefore
    // chained straight onto Property, before another call grows that list.
    explicit TProp(TPropInfo& info) : info_(info) {}
    TProp& Default(long long value) {
      info_.HasDefault = true;
      info_.Default = value;
      return *this;
    }
    // A set's default is kept as its bit mask, the same form GetOrd returns for a set property, so
    // the two can be compared as numbers.
    template <class E>
    TProp& Default(TSet<E> value) {
      return Default(static_cast<long long>(value.Bits()));
    }
    // Clears only the flag; Default keeps its old number, which means nothing while HasDefault is
    // false.
    TProp& NoDefault() {
      info_.HasDefault = false;
      return *this;
    }
    // True removes the predicate instead of installing one that answers true, so an empty Stored
    // stands for "no condition".
    TProp& Stored(bool stored) {
      if (stored)
        info_.Stored = nullptr;
      else
        info_.Stored = [](const TObject*) { return false; };
      return *this;
    }
    template <class F>
    requires std::is_invocable_r_v<bool, F, const C&> TProp& Stored(F isStored) {
      info_.Stored = [isStored](const TObject* o) {
        return std::invoke(isStored, *static_cast<const C*>(o));
      };
      return *this;
    }
    // Being no template, this overload gives the compiler a target type, so the address of an
    // overloaded member function can be passed as well.
    TProp& Stored(bool (C::*isStored)() const) {
      info_.Stored = [isStored](const TObject* o) { return (static_cast<const C*>(o)->*isStored)(); };
      return *this;
    }

   private:
    TPropInfo& info_;
  };

  // Publishes a property read by `get` (a const member function or a data member) and written by `set`
  // (a member function taking the value; omitted for a data member, which is then written directly).
  // The kind follows the value type: bool, an integer, a VCL_ENUM enumeration, TSet<enumeration>,
  // std::string, std::u16string, TMethodPtr<...> (event), a pointer to a TComponent (reference by name),
  // a pointer or unique_ptr to another TPersistent (owned sub-object or collection).
  template <class G, class S = std::nullptr_t>
  TProp Property(std::string name, G get, S set = nullptr) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const C&>>;
    // False only for a getter function published without a setter. Such a property keeps its Set
    // accessor empty, and callers must test for that before writing.
    constexpr bool kWritable = !std::is_null_pointer_v<S> || std::is_member_object_pointer_v<G>;
    TPropInfo& p = info_.properties_.emplace_back();
    p.Name = std::move(name);
    // decltype(auto) passes on the reference a data member or getter yields. With a by-value
    // return the unique_ptr branch below would not compile, since a unique_ptr cannot be copied.
    auto read = [get](const TObject* o) -> decltype(auto) {
      return std::invoke(get, *static_cast<const C*>(o));
    };
    // Implicit capture: which of get and set a write uses depends on the kind of property.
    auto write = [=](TObject* o, auto&& value) {
      C& c = *static_cast<C*>(o);
      if constexpr (std::is_null_pointer_v<S>) {
        if constexpr (std::is_member_object_pointer_v<G>)
          std::invoke(get, c) = std::forward<decltype(value)>(value);
      } else {
        std::invoke(set, c, std::forward<decltype(value)>(value));
      }
    };
    // Must come before the integer branch, because std::is_integral_v is true for bool as well.
    if constexpr (std::is_same_v<V, bool>) {
      p.Kind = TTypeKind::Boolean;
      p.GetOrd = [read](const TObject* o) -> long long { return read(o) ? 1 : 0; };
      if constexpr (kWritable) p.SetOrd = [write](TObject* o, long long v) { write(o, v != 0); };
    } else if constexpr (VclEnum<V>) {
      p.Kind = TTypeKind::Enumeration;
      p.Enum = &VclEnumInfo(V{});
      p.GetOrd = [read](const TObject* o) -> long long { return static_cast<long long>(read(o)); };
      if constexpr (kWritable) p.SetOrd = [write](TObject* o, long long v) { write(o, static_cast<V>(v)); };
    } else if constexpr (detail::IsSet<V>::value) {
      using E = typename detail::IsSet<V>::Enum;
      static_assert(VclEnum<E>, "a published set needs a VCL_ENUM enumeration");
      p.Kind = TTypeKind::Set;
      p.Enum = &VclEnumInfo(E{});
      p.GetOrd = [read](const TObject* o) -> long long { return static_cast<long long>(read(o).Bits()); };
      if constexpr (kWritable)
        p.SetOrd = [write](TObject* o, long long v) { write(o, V::FromBits(static_cast<uint32_t>(v))); };
    } else if constexpr (std::is_integral_v<V>) {
      p.Kind = TTypeKind::Integer;
      p.Min = static_cast<long long>(std::numeric_limits<V>::min());
      // An unsigned 64-bit maximum does not fit in long long and is cut to 9223372036854775807.
      // Smaller types keep their own limit: a 32-bit unsigned property such as TTimer's Interval
      // gets the range 0 to 4294967295.
      p.Max = std::numeric_limits<V>::max() >
                      static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                  ? std::numeric_limits<long long>::max()
                  : static_cast<long long>(std::numeric_limits<V>::max());
      p.GetOrd = [read](const TObject* o) -> long long { return static_cast<long long>(read(o)); };
      if constexpr (kWritable) p.SetOrd = [write](TObject* o, long long v) { write(o, static_cast<V>(v)); };
    } else if constexpr (std::is_same_v<V, std::string>) {
      p.Kind = TTypeKind::String;
      p.GetStr = [read](const TObject* o) { return std::string(read(o)); };
      if constexpr (kWritable) p.SetStr = [write](TObject* o, const std::string& v) { write(o, v); };
    } else if constexpr (std::is_same_v<V, std::u16string>) {
      p.Kind = TTypeKind::WString;
      p.GetWStr = [read](const TObject* o) { return std::u16string(read(o)); };
      if constexpr (kWritable) p.SetWStr = [write](TObject* o, const std::u16string& v) { write(o, v); };
    } else if constexpr (detail::IsMethodPtr<V>::value) {
      // An event travels as an untyped TMethod. Signature records which handler type it had, and
      // FromMethod turns it back into V on writing.
      p.Kind = TTypeKind::Method;
      p.Signature = &V::SignatureType();
      p.GetMethod = [read](const TObject* o) { return read(o).Method(); };
      if constexpr (kWritable)
        p.SetMethod = [write](TObject* o, const TMethod& m) { write(o, V::FromMethod(m)); };
    } else if constexpr (detail::IsUniquePtr<V>::value) {
      using T = typename detail::IsUniquePtr<V>::Element;
      static_assert(std::is_base_of_v<TPersistent, T> && !std::is_base_of_v<TComponent, T>,
                    "an owned published object is a TPersistent that is not a component");
      // No SetObj is installed, even for a data member: the owner keeps its sub-object, and
      // changes go into the object GetObj returns.
      p.Kind = TTypeKind::Class;
      p.PropClass = &detail::StaticClassOf<T>;
      p.GetObj = [read](const TObject* o) -> TObject* { return read(o).get(); };
    } else if constexpr (std::is_pointer_v<V>) {
      using T = std::remove_cv_t<std::remove_pointer_t<V>>;
      static_assert(std::is_base_of_v<TPersistent, T>, "a published object property points to a TPersistent");
      p.PropClass = &detail::StaticClassOf<T>;
      p.GetObj = [read](const TObject* o) -> TObject* { return const_cast<T*>(read(o)); };
      if constexpr (std::is_base_of_v<TComponent, T>) {
        p.Kind = TTypeKind::Component;
        if constexpr (kWritable)
          p.SetObj = [write](TObject* o, TObject* v) {
            // Null passes through and clears the reference. An object of the wrong class throws
            // before the setter runs, so the property keeps its old value.
            T* typed = v ? dynamic_cast<T*>(v) : nullptr;
            if (v && !typed) throw EInvalidCast("Invalid class typecast");
            write(o, typed);
          };
      } else {
        p.Kind = TTypeKind::Class;
      }
    } else {
      // The condition depends on V, so it fails only when this branch is instantiated for a type
      // none of the others accepts.
      static_assert(sizeof(V) == 0, "this value type cannot be published");
    }
    return TProp(p);
  }

  // Publishes a method under a name, so that a stored form can bind an event to it.
  template <class M>
  void Method(std::string name, M method) {
    info_.methods_.push_back({std::move(name), TMethodCode::Make(method)});
  }

  // Publishes a component field: after a form is read it points to the root's component of that name.
  template <class F>
  void Field(std::string name, F* C::*field) {
    static_assert(std::is_base_of_v<TComponent, F>, "a published field points to a component");
    // The setter stores null both for a null component and for one that is not an F, so the field
    // never holds a pointer of the wrong type.
    info_.fields_.push_back({std::move(name), &detail::StaticClassOf<F>, [field](TObject* o, TComponent* c) {
                               static_cast<C*>(o)->*field = c ? dynamic_cast<F*>(c) : nullptr;
                             }});
  }

 private:
  TClassInfo& info_;
};

namespace detail {

// The static reference makes the build run once, even with several threads calling; name counts
// only on that first call. Building T first builds its parent through T::inherited, so the parent
// chain is complete before T is described.
template <class T>
const TClassInfo& ClassInfoOf(const char* name) {
  static const TClassInfo& info = [name]() -> TClassInfo& {
    static TClassInfo built(name, &T::inherited::StaticClass());
    TClassBuilder<T> builder(built);
    // The cast accepts only an overload taking T's own builder. A class without a DescribeClass
    // still sees its base's by inheritance, but that one takes the base's builder, so the base's
    // properties are not published a second time under T.
    if constexpr (requires { static_cast<void (*)(TClassBuilder<T>&)>(&T::DescribeClass); })
      T::DescribeClass(builder);
    // Abstract classes, and those without a constructor taking an owner, get no factory;
    // TClassInfo::Create then throws EComponentError for them.
    if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                  std::is_constructible_v<T, TComponent*>)
      built.newComponent_ = [](TComponent* owner) -> TComponent* { return new T(owner); };
    if constexpr (std::is_base_of_v<TCollectionItem, T> && !std::is_abstract_v<T> &&
                  std::is_constructible_v<T, TCollection*>)
      built.newItem_ = [](TCollection* collection) -> TCollectionItem* { return new T(collection); };
    // Registered last, so that FindClass finds only fully described classes. It also means a class
    // cannot be found by name until its information has been asked for once.
    RegisterClass(built);
    return built;
  }();
  return info;
}

}  // namespace detail
}  // namespace vcl
