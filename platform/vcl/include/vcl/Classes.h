// Persistent objects, components (owner, owned components, names, state, removal notification) and
// collections; the published-property builder comes with it (vcl/TypInfo.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/System.h"

namespace vcl {

class TReader;
class TWriter;

// What DefineProperties talks to: the reader or the writer of a stored form.
class TFiler {
 public:
  virtual ~TFiler() = default;
  // A stored property outside the published table; written after the published ones when hasData.
  virtual void DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                              const std::function<void(TWriter&)>& write, bool hasData) = 0;
  // The same with {hex} data.
  virtual void DefineBinaryProperty(const std::string& name,
                                    const std::function<void(const std::vector<uint8_t>&)>& read,
                                    const std::function<std::vector<uint8_t>()>& write, bool hasData) = 0;
};

// An object with published properties that a stored form can hold.
class TPersistent : public TObject {
  VCL_CLASS(TPersistent, TObject)
 public:
  // Copies source into this object; the default asks source->AssignTo and otherwise raises
  // EConvertError "Cannot assign a <source class> to a <this class>" ("nil" for no source).
  virtual void Assign(const TPersistent* source);
  // The object that holds this one in a stored form (collection item: its collection, owned collection:
  // its owner, component: its owner).
  virtual TPersistent* GetOwner() const { return nullptr; }
  virtual std::string GetNamePath() const { return ClassName(); }
  virtual void DefineProperties(TFiler&) {}

 protected:
  virtual void AssignTo(TPersistent* dest) const;
};

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

namespace detail {
struct ComponentAccess;
}

// A component: owner last in the constructor, owned components in creation order, a name unique among
// its owner's components, a tag, a state. Not copyable. The owner frees its components in order; a
// component freed earlier (Free, FreeAndNil, TakeComponent) leaves its owner's list and every other
// component of that owner receives Notification(it, opRemove).
class TComponent : public TPersistent {
  VCL_CLASS(TComponent, TPersistent)
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return owner_; }
  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  // EListError "List index out of bounds (%d)" outside 0..ComponentCount()-1. While the owner frees its
  // components, slots already freed hold nullptr.
  TComponent* Components(int index) const;
  int ComponentIndex() const;                              // position in the owner's list, -1 without owner
  TComponent* FindComponent(std::string_view name) const;  // without case; nullptr when none

  const std::string& Name() const noexcept { return name_; }
  // EComponentError "'<name>' is not a valid component name" or "A component named <name> already exists".
  virtual void SetName(const std::string& name);
  int Tag() const noexcept { return tag_; }
  void SetTag(int tag) noexcept { tag_ = tag; }
  TComponentState ComponentState() const noexcept { return state_; }
  // Marks this component (and its components) as being designed.
  void SetDesigning(bool value, bool setChildren = true);

  // Design position of a non-visual component (stored as Left and Top).
  int DesignLeft() const noexcept { return designLeft_; }
  int DesignTop() const noexcept { return designTop_; }
  void SetDesignPosition(int left, int top) noexcept {
    designLeft_ = left;
    designTop_ = top;
  }

  void InsertComponent(TComponent* component);  // takes ownership; leaves the previous owner
  void RemoveComponent(TComponent* component);  // gives up ownership: the caller frees it
  void DestroyComponents();                     // frees the owned components, first to last

  // Asks `component` (of another owner) to tell this one, by Notification(component, opRemove),
  // when it is freed. Both directions are undone when either is freed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  TPersistent* GetOwner() const override { return owner_; }
  std::string GetNamePath() const override { return name_; }
  void DefineProperties(TFiler& filer) override;
  // Frees the owned components while this object is still whole (an override calls it last).
  void BeforeDestruction() override;
  // A stored form nests a component inside the object that contains it (the root for the outermost ones);
  // the reader tells it that container, once it is created. The base ignores it; controls take it as their
  // parent.
  virtual void SetParentComponent(TComponent* /*parent*/) {}

  // Name (not stored as a value: the object line carries it) and Tag (default 0).
  static void DescribeClass(TClassBuilder<TComponent>& c);

 protected:
  // opInsert / opRemove of a component of this owner (or one that asked for free notification). The base
  // passes it on to every owned component; an override calls it. A component being removed may already
  // be partly destroyed: compare the pointer only.
  virtual void Notification(TComponent* component, TOperation operation);
  // Called once the stored form is read (all references resolved); the base clears csLoading.
  virtual void Loaded();
  virtual void ValidateRename(TComponent* component, const std::string& currentName,
                              const std::string& newName);

 private:
  friend struct detail::ComponentAccess;

  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void SetReference(bool enable);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  std::string name_;
  int tag_ = 0;
  TComponentState state_;
  int designLeft_ = 0;
  int designTop_ = 0;
  bool destroyingComponents_ = false;
  unsigned long long componentsChanged_ = 0;  // counts removals from components_, for Notification
};

// Creates a component owned by the last constructor argument (which must not be null), then
// AfterConstruction. The owner frees it.
template <class T, class... Args>
T* CreateComponent(Args&&... args) {
  std::unique_ptr<T> object(new T(std::forward<Args>(args)...));
  if (!object->Owner()) throw EComponentError("A component created with CreateComponent needs an owner");
  object->AfterConstruction();
  return object.release();
}

// Takes a component from its owner: the caller frees it (its owner no longer does).
template <class T>
TOwned<T> TakeComponent(T* component) {
  if (component && component->Owner()) component->Owner()->RemoveComponent(component);
  return TOwned<T>(component);
}

class TCollectionItem;

// An ordered list of items of one class (set by the creator, so that a stored form can create them); owns
// its items. 0-based; EListError "List index out of bounds (%d)" outside the range.
class TCollection : public TPersistent {
  VCL_CLASS(TCollection, TPersistent)
 public:
  explicit TCollection(const TClassInfo& itemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  const TClassInfo& ItemClass() const noexcept { return itemClass_; }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();              // a new item of the item class at the end
  TCollectionItem* Insert(int index);  // a new item at index
  void Delete(int index);              // frees the item
  void Clear();                        // frees every item, last first
  TCollectionItem* FindItemID(int id) const;
  void Assign(const TPersistent* source) override;  // same item class: clears, then adds and assigns items

 private:
  friend class TCollectionItem;
  void CheckIndex(int index) const;

  const TClassInfo& itemClass_;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0;
};

// An item of a collection; its constructor appends it, its destructor takes it out.
class TCollectionItem : public TPersistent {
  VCL_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const noexcept { return collection_; }
  void SetCollection(TCollection* collection);  // moves the item to the end of another collection
  int Index() const;                            // -1 without collection
  void SetIndex(int index);
  int ID() const noexcept { return id_; }
  virtual std::string DisplayName() const { return ClassName(); }
  TPersistent* GetOwner() const override { return collection_; }

 private:
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

// A collection that knows its owner (the object that created it and frees it).
class TOwnedCollection : public TCollection {
  VCL_CLASS(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(const TClassInfo& itemClass, TPersistent* owner) : TCollection(itemClass), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};

// The first component up the owner chain of a persistent object (a collection item's toolbar), or null.
TComponent* OwningComponent(const TPersistent* object);

}  // namespace vcl

#include "vcl/TypInfo.h"
