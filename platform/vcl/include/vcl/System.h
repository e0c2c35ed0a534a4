// Run-time classes: TObject, class information (name, parent, published properties and methods), the
// class registry, enumeration and set types whose values a stored form names.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Events.h"
#include "vcl/SysUtils.h"

namespace vcl {

class TObject;
class TPersistent;
class TComponent;
class TCollection;
class TCollectionItem;
class TClassInfo;
template <class C>
class TClassBuilder;

using TClass = const TClassInfo*;

// Deletes an object after BeforeDestruction (what TDataModule's OnDestroy needs).
struct TObjectDeleter {
  void operator()(TObject* object) const noexcept;
};
template <class T>
using TOwned = std::unique_ptr<T, TObjectDeleter>;

// The names of an enumeration's values, in order (value 0 first).
struct TEnumInfo {
  std::string Name;
  std::vector<std::string> Values;

  int ValueOf(std::string_view name) const;   // -1 when unknown; compared without case
  std::string NameOf(long long value) const;  // "" when out of range
};

namespace detail {
std::vector<std::string> SplitEnumNames(const char* list);
template <class T>
const TClassInfo& ClassInfoOf(const char* name);
}  // namespace detail

// Declares an enumeration whose values a stored form writes by name:
//   VCL_ENUM(TzebOEMenuItemStyle, misButton, misCheckedButton);
#define VCL_ENUM(Name, ...)                                                                 \
  enum Name : int { __VA_ARGS__ };                                                          \
  inline const ::vcl::TEnumInfo& VclEnumInfo(Name) {                                        \
    static const ::vcl::TEnumInfo info{#Name, ::vcl::detail::SplitEnumNames(#__VA_ARGS__)}; \
    return info;                                                                            \
  }

template <class E>
concept VclEnum = std::is_enum_v<E> && requires(E e) {
  { VclEnumInfo(e) } -> std::same_as<const TEnumInfo&>;
};

// A set of values of an enumeration with at most 32 values.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Contains(E value) const { return (bits_ >> static_cast<unsigned>(value)) & 1U; }
  constexpr TSet& Include(E value) {
    bits_ |= 1U << static_cast<unsigned>(value);
    return *this;
  }
  constexpr TSet& Exclude(E value) {
    bits_ &= ~(1U << static_cast<unsigned>(value));
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint32_t Bits() const { return bits_; }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }

 private:
  uint32_t bits_ = 0;
};

enum class TTypeKind { Integer, Boolean, Enumeration, Set, String, WString, Class, Component, Method };

// One published property. Ordinal kinds (integer, boolean, enumeration, set) go through GetOrd/SetOrd.
struct TPropInfo {
  std::string Name;
  TTypeKind Kind = TTypeKind::Integer;
  const TEnumInfo* Enum = nullptr;             // enumeration, set
  const TClassInfo& (*PropClass)() = nullptr;  // class (owned sub-object), component reference
  const std::type_info* Signature = nullptr;   // method
  long long Min = 0;                           // integer: the value type's range
  long long Max = 0;
  bool HasDefault = false;  // ordinal kinds only
  long long Default = 0;
  std::function<bool(const TObject*)> Stored;  // empty: always stored

  std::function<long long(const TObject*)> GetOrd;
  std::function<void(TObject*, long long)> SetOrd;
  std::function<std::string(const TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<std::u16string(const TObject*)> GetWStr;
  std::function<void(TObject*, const std::u16string&)> SetWStr;
  std::function<TObject*(const TObject*)> GetObj;  // class: the sub-object; component: the reference
  std::function<void(TObject*, TObject*)> SetObj;  // component reference
  std::function<TMethod(const TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;

  bool Writable() const {
    return SetOrd || SetStr || SetWStr || SetObj || SetMethod || Kind == TTypeKind::Class;
  }
  bool IsStored(const TObject* instance) const { return !Stored || Stored(instance); }
};

// A published method: what an event binding of a stored form names.
struct TMethodEntry {
  std::string Name;
  TMethodCode Code;
};

// A published component field of a root class: set to the component of that name after a form is read,
// cleared when that component leaves its owner.
struct TFieldEntry {
  std::string Name;
  const TClassInfo& (*FieldClass)() = nullptr;
  std::function<void(TObject*, TComponent*)> Set;
};

// Class information: the registered name, the parent, the published tables and the creation functions.
class TClassInfo {
 public:
  TClassInfo(std::string name, TClass parent) : name_(std::move(name)), parent_(parent) {}
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& Name() const noexcept { return name_; }
  TClass Parent() const noexcept { return parent_; }
  bool InheritsFrom(const TClassInfo& other) const noexcept;

  // Published properties, the base class's first; lookup without case.
  std::vector<const TPropInfo*> Properties() const;
  const TPropInfo* FindProperty(std::string_view name) const;
  const std::deque<TPropInfo>& OwnProperties() const noexcept { return properties_; }

  const TMethodEntry* FindMethod(std::string_view name) const;
  const TMethodEntry* FindMethod(const TMethodCode& code) const;  // the name of a bound method
  const TFieldEntry* FindField(std::string_view name) const;

  bool IsComponentClass() const noexcept { return newComponent_ != nullptr; }
  // The virtual constructor: creates a component of this class (then AfterConstruction). With an owner
  // the owner frees it: call release() on the result.
  TOwned<TComponent> Create(TComponent* owner) const;
  // Creates an item of this collection-item class at the end of the collection (owned by it).
  TCollectionItem* CreateItem(TCollection& collection) const;
  bool IsItemClass() const noexcept { return newItem_ != nullptr; }

 private:
  template <class C>
  friend class TClassBuilder;
  template <class T>
  friend const TClassInfo& detail::ClassInfoOf(const char* name);

  std::string name_;
  TClass parent_;
  std::deque<TPropInfo> properties_;
  std::vector<TMethodEntry> methods_;
  std::vector<TFieldEntry> fields_;
  TComponent* (*newComponent_)(TComponent* owner) = nullptr;
  TCollectionItem* (*newItem_)(TCollection* collection) = nullptr;
};

using TComponentClass = const TClassInfo*;

// The class registry: a stored form creates components by class name through it.
void RegisterClass(const TClassInfo& info);
TClass FindClass(std::string_view name);  // nullptr when not registered; compared without case
template <class... T>
void RegisterClasses() {
  (RegisterClass(T::StaticClass()), ...);
}

// Declares the run-time class of a class of ours and registers it (by name, for stored forms) when the
// module starts. The class may have a `static void DescribeClass(vcl::TClassBuilder<Self>&)` that
// publishes its properties and methods.
#define VCL_CLASS(Self, Base)                                                        \
 public:                                                                             \
  using inherited = Base;                                                            \
  static const ::vcl::TClassInfo& StaticClass() {                                    \
    return ::vcl::detail::ClassInfoOf<Self>(#Self);                                  \
  }                                                                                  \
  const ::vcl::TClassInfo& ClassType() const override {                              \
    return StaticClass();                                                            \
  }                                                                                  \
  friend const ::vcl::TClassInfo& ::vcl::detail::ClassInfoOf<Self>(const char*);     \
  /* Registers the class at start-up in every module that contains code using it. */ \
  static inline const bool vclRegistered_ = (StaticClass(), true);                   \
                                                                                     \
 private:

// The root of every class of the library.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  const std::string& ClassName() const { return ClassType().Name(); }
  bool InheritsFrom(const TClassInfo& info) const { return ClassType().InheritsFrom(info); }

  // Called after the constructor by the creating helpers (Create, CreateComponent, TClassInfo::Create),
  // and before the destructor by TObjectDeleter, Free and an owner freeing its components.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

  // BeforeDestruction, then delete this: for an object that belongs to an owner or a collection, which it
  // leaves; never for one held by a TOwned.
  void Free() noexcept;
};

// Creates an object with its constructor's arguments (a component: owner last), then AfterConstruction.
// A failed AfterConstruction deletes the object without BeforeDestruction.
template <class T, class... Args>
TOwned<T> Create(Args&&... args) {
  std::unique_ptr<T> object(new T(std::forward<Args>(args)...));
  object->AfterConstruction();
  return TOwned<T>(object.release());
}

// Frees an object (BeforeDestruction, then delete) and clears the pointer; null is fine.
template <class T>
void FreeAndNil(T*& object) noexcept {
  T* doomed = object;
  object = nullptr;
  TObjectDeleter()(doomed);
}

// A checked down-cast: EInvalidCast "Invalid class typecast" when the object is not a T (null stays null).
template <class T>
T* As(TObject* object) {
  if (!object) return nullptr;
  if (auto* typed = dynamic_cast<T*>(object)) return typed;
  throw EInvalidCast("Invalid class typecast");
}

}  // namespace vcl
