// TObject, class information and the class registry, TPersistent, TComponent and the collections.
#include "vcl/Classes.h"

#include <algorithm>
#include <map>

#include "Internal.h"
#include "vcl/Streaming.h"

namespace vcl {

// ---- enumerations -------------------------------------------------------------------------------------

int TEnumInfo::ValueOf(std::string_view name) const {
  // The position in Values is the enumeration value, so this works for enumerations that count up
  // from 0 without gaps.
  for (size_t i = 0; i < Values.size(); ++i)
    if (SameText(Values[i], name)) return static_cast<int>(i);
  return -1;
}

// An out-of-range value gives an empty string, not an error.
std::string TEnumInfo::NameOf(long long value) const {
  if (value < 0 || value >= static_cast<long long>(Values.size())) return {};
  return Values[static_cast<size_t>(value)];
}

namespace detail {
// For "taLeft, taRight" the first comma is at 6, so "taLeft" is taken and 7 characters are
// dropped; Trim then removes the blank before "taRight". A trailing comma adds no empty name,
// because the loop ends once the rest is empty.
std::vector<std::string> SplitEnumNames(const char* list) {
  std::vector<std::string> names;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    names.push_back(Trim(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}
}  // namespace detail

// ---- class information --------------------------------------------------------------------------------

bool TClassInfo::InheritsFrom(const TClassInfo& other) const noexcept {
  for (TClass c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

// Lists the base's properties first, then the new ones in order of publication. The pointers lead
// into the classes' own tables, so nothing is copied and the caller frees nothing.
std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TPropInfo*> all = parent_ ? parent_->Properties() : std::vector<const TPropInfo*>{};
  for (const TPropInfo& p : properties_) {
    // A derived class may publish a property of the same name again; it takes the base's place.
    auto same =
        std::find_if(all.begin(), all.end(), [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
    if (same != all.end())
      *same = &p;
    else
      all.push_back(&p);
  }
  return all;
}

// Searches from the most derived class upwards, so a property published again hides the base's, in
// agreement with Properties().
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (const TPropInfo& p : c->properties_)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TMethodEntry* TClassInfo::FindMethod(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (const TMethodEntry& m : c->methods_)
      if (SameText(m.Name, name)) return &m;
  return nullptr;
}

// The reverse lookup: from the code an event is bound to back to the published name. It returns
// null when that code was not published by this class or an ancestor.
const TMethodEntry* TClassInfo::FindMethod(const TMethodCode& code) const {
  for (TClass c = this; c; c = c->parent_)
    for (const TMethodEntry& m : c->methods_)
      if (m.Code == code) return &m;
  return nullptr;
}

const TFieldEntry* TClassInfo::FindField(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (const TFieldEntry& f : c->fields_)
      if (SameText(f.Name, name)) return &f;
  return nullptr;
}

TOwned<TComponent> TClassInfo::Create(TComponent* owner) const {
  if (!newComponent_) throw EComponentError("Cannot create an instance of " + name_);
  // Holds the component until AfterConstruction has succeeded. If that throws, the component is
  // deleted, and its destructor takes it out of the owner's list again.
  std::unique_ptr<TComponent> component(newComponent_(owner));
  component->AfterConstruction();
  return TOwned<TComponent>(component.release());
}

TCollectionItem* TClassInfo::CreateItem(TCollection& collection) const {
  if (!newItem_) throw EComponentError("Cannot create an item of class " + name_);
  // The item's constructor has already put it into the collection. If AfterConstruction throws,
  // the destructor removes it; otherwise the collection owns it and the returned pointer is only
  // for use.
  std::unique_ptr<TCollectionItem> item(newItem_(&collection));
  item->AfterConstruction();
  return item.release();
}

namespace {
// A local static is created on first use, so classes can register during static initialisation
// whatever the order of the source files.
std::map<std::string, TClass>& Registry() {
  static std::map<std::string, TClass> registry;
  return registry;
}
}  // namespace

void RegisterClass(const TClassInfo& info) {
  // Keys are lower case, so lookup ignores case. emplace keeps an existing entry: of two classes
  // with the same name, the first one registered stays.
  Registry().emplace(LowerCase(info.Name()), &info);
}

TClass FindClass(std::string_view name) {
  auto it = Registry().find(LowerCase(name));
  return it == Registry().end() ? nullptr : it->second;
}

// ---- TObject ------------------------------------------------------------------------------------------

const TClassInfo& TObject::StaticClass() {
  static TClassInfo info("TObject", nullptr);
  // The root has no parent and is not built by ClassInfoOf, so it registers itself; the static
  // flag makes that happen once.
  static const bool registered = (RegisterClass(info), true);
  (void)registered;
  return info;
}

void TObject::Free() noexcept {
  TObjectDeleter()(this);
}

// BeforeDestruction has to run before delete: a virtual call made from a base destructor would no
// longer reach the derived class's override.
void TObjectDeleter::operator()(TObject* object) const noexcept {
  if (!object) return;
  object->BeforeDestruction();
  delete object;
}

// ---- TPersistent --------------------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* source) {
  // The base version hands the work to the source. A pair of classes is thus assignable if either
  // the target overrides Assign or the source overrides AssignTo; if neither does, AssignTo
  // throws.
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                      (dest ? dest->ClassName() : std::string("nil")));
}

// Starts at the object's owner, so a component passed in is not its own answer. Returns null when
// the chain ends without a component.
TComponent* OwningComponent(const TPersistent* object) {
  for (TPersistent* p = object ? object->GetOwner() : nullptr; p; p = p->GetOwner())
    if (auto* component = dynamic_cast<TComponent*>(p)) return component;
  return nullptr;
}

// ---- TComponent ---------------------------------------------------------------------------------------

namespace {
// The free-notification lists hold each component at most once.
void Forget(std::vector<TComponent*>& list, const TComponent* component) {
  list.erase(std::remove(list.begin(), list.end(), component), list.end());
}
void RememberOnce(std::vector<TComponent*>& list, TComponent* component) {
  if (std::find(list.begin(), list.end(), component) == list.end()) list.push_back(component);
}
}  // namespace

namespace detail {
// Set by the stored-form reader around the construction of a component it creates, so that the
// component is loading from its first moment (a constructor may look at the state).
thread_local bool gConstructingForReader = false;

// Gives the wrapper functions below access to members that are closed to ordinary callers, so
// other source files of the library can use those without knowing this struct.
struct ComponentAccess {
  static void Include(TComponent& c, TComponentStateFlag f) { c.state_.Include(f); }
  static void Exclude(TComponent& c, TComponentStateFlag f) { c.state_.Exclude(f); }
  static void Loaded(TComponent& c) { c.Loaded(); }
  static void SetReference(TComponent& c) { c.SetReference(true); }
};
void IncludeState(TComponent& c, TComponentStateFlag f) {
  ComponentAccess::Include(c, f);
}
void ExcludeState(TComponent& c, TComponentStateFlag f) {
  ComponentAccess::Exclude(c, f);
}
void CallLoaded(TComponent& c) {
  ComponentAccess::Loaded(c);
}
void SetReference(TComponent& c) {
  ComponentAccess::SetReference(c);
}
}  // namespace detail

TComponent::TComponent(TComponent* owner) {
  // The flag is used up here, before derived constructors run. Components that those constructors
  // create themselves are therefore not marked as loading by mistake.
  if (detail::gConstructingForReader) {
    state_.Include(csLoading);
    detail::gConstructingForReader = false;
  }
  // The owner's opInsert notification is sent while only the TComponent part exists, so a handler
  // must not yet use the component as its derived class.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  state_.Include(csDestroying);
  // Those that asked to hear of this component's end.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    Forget(other->freeNotifies_, this);
    if (!other->owner_ || other->owner_ != owner_) other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

// Freed through TObjectDeleter (TOwned, Free, an owner): the owned components go while this object is
// still whole, so their destructors may use it. A plain delete frees them in ~TComponent instead.
void TComponent::BeforeDestruction() {
  state_.Include(csDestroying);
  DestroyComponents();
}

void TComponent::DescribeClass(TClassBuilder<TComponent>& c) {
  c.Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  c.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

// May return null while the owner is freeing its components, because their slots are emptied
// before the list is cleared.
TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) ListIndexError(index);
  return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Many components can be unnamed, so an empty name matches none of them rather than the first.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (c && SameText(c->name_, name)) return c;
  return nullptr;
}

namespace {
// ASCII letters, digits and underscores, not starting with a digit: "Button1" passes, "1Button"
// and "My Button" do not. The ranges are spelled out, so the locale has no influence.
bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}
}  // namespace

void TComponent::SetName(const std::string& name) {
  // An exact comparison, so a change of case alone goes on: from "button1" to "Button1",
  // FindComponent finds this very component, which ValidateRename accepts.
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  // Checked before anything changes, so a refused name leaves both the old name and the owner's
  // field as they were.
  if (owner_)
    owner_->ValidateRename(this, name_, name);
  else
    ValidateRename(nullptr, name_, name);
  // SetReference looks the field up by the current name: the old field has to be cleared before
  // the assignment and the new one set after it.
  SetReference(false);
  name_ = name;
  SetReference(true);
}

void TComponent::ValidateRename(TComponent* component, const std::string& currentName,
                                const std::string& newName) {
  (void)currentName;
  if (component && !newName.empty()) {
    TComponent* existing = FindComponent(newName);
    if (existing && existing != component)
      throw EComponentError("A component named " + newName + " already exists");
  }
}

void TComponent::SetDesigning(bool value, bool setChildren) {
  if (value)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  if (setChildren)
    for (TComponent* c : components_)
      if (c) c->SetDesigning(value, true);
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  ValidateRename(component, {}, component->name_);
  Insert(component);
  // Needs owner_, which Insert has just set. Without a name, or without a matching field in the
  // owner, it does nothing.
  component->SetReference(true);
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Must precede Remove, which clears owner_; without an owner SetReference could not find the
  // field to reset.
  component->SetReference(false);
  Remove(component);
  Notification(component, opRemove);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) {
    // Tells a Notification pass in progress that its snapshot may hold components that are gone.
    ++componentsChanged_;
    if (destroyingComponents_)
      *it = nullptr;  // the freeing loop walks the slots by index
    else
      components_.erase(it);
  }
  component->owner_ = nullptr;
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // A removal ends the free-notification link on both sides, so neither component keeps a pointer
  // to the other. Overrides need to call this version to get that and the forwarding to owned
  // components.
  if (operation == opRemove && component) {
    auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
    if (it != freeNotifies_.end()) {
      freeNotifies_.erase(it);
      Forget(component->freeNotifies_, this);
    }
  }
  // A snapshot: a notified component may free another one; each is checked before it is told.
  // Searched only after a removal, so that a notification costs one pass over the list, not its square.
  const std::vector<TComponent*> snapshot = components_;
  const unsigned long long changes = componentsChanged_;
  for (TComponent* c : snapshot) {
    if (!c || c == component) continue;
    // If an earlier handler freed c, the counter has moved and the search no longer finds the
    // pointer. It is only compared here, not dereferenced, and c is skipped. Components inserted
    // during the pass are not in the snapshot and are not told.
    if (componentsChanged_ != changes &&
        std::find(components_.begin(), components_.end(), c) == components_.end())
      continue;
    c->Notification(component, operation);
  }
}

void TComponent::DestroyComponents() {
  destroyingComponents_ = true;
  // The size is read again on each round, so a component added while others are being freed is
  // freed too.
  for (size_t i = 0; i < components_.size(); ++i) {
    TComponent* doomed = components_[i];
    if (!doomed) continue;
    // The slot is emptied first, so that lookups and notifications no longer meet the doomed
    // component. Its field is reset while owner_ is still set; then owner_ is cleared, which keeps
    // ~TComponent from calling RemoveComponent. The others are told while the object is still
    // whole, and only then is it freed.
    components_[i] = nullptr;
    ++componentsChanged_;
    doomed->SetReference(false);
    doomed->owner_ = nullptr;
    Notification(doomed, opRemove);
    TObjectDeleter()(doomed);
  }
  components_.clear();
  destroyingComponents_ = false;
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // Each side remembers the other, so whichever is destroyed first can tell the survivor and be
  // struck from its list.
  RememberOnce(freeNotifies_, component);
  RememberOnce(component->freeNotifies_, this);
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  // Ends the link in both directions, whichever side asked for it. csFreeNotification stays set.
  Forget(freeNotifies_, component);
  Forget(component->freeNotifies_, this);
}

// A non-visual component's design position, stored as Left and Top when set.
void TComponent::DefineProperties(TFiler& filer) {
  // One condition serves both values: a component at Left 24 and Top 0 stores both, while one at
  // 0, 0 stores neither.
  const bool hasPosition = designLeft_ != 0 || designTop_ != 0;
  filer.DefineProperty(
      "Left", [this](TReader& r) { designLeft_ = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(designLeft_); }, hasPosition);
  filer.DefineProperty(
      "Top", [this](TReader& r) { designTop_ = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(designTop_); }, hasPosition);
}

// An override has to call this version, or the component stays in the loading state.
void TComponent::Loaded() {
  state_.Exclude(csLoading);
  state_.Exclude(csReading);
}

// The owner's published field of this component's name points to it (enable) or no longer (disable).
void TComponent::SetReference(bool enable) {
  if (!owner_ || name_.empty()) return;
  const TFieldEntry* field = owner_->ClassType().FindField(name_);
  if (!field) return;
  // A component whose name matches but whose class does not fit leaves the field untouched.
  if (enable && !ClassType().InheritsFrom(field->FieldClass())) return;
  field->Set(owner_, enable ? this : nullptr);
}

// ---- collections --------------------------------------------------------------------------------------

TCollection::TCollection(const TClassInfo& itemClass) : itemClass_(itemClass) {}

TCollection::~TCollection() {
  Clear();
}

void TCollection::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
}

TCollectionItem* TCollection::Items(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  // Nothing is appended here: the item's constructor joins the collection through SetCollection.
  return itemClass_.CreateItem(*this);
}

TCollectionItem* TCollection::Insert(int index) {
  // An index equal to Count is allowed and appends. With 3 items, Insert(1) adds the new one at 3
  // and SetIndex moves it to 1, shifting the former items 1 and 2 up.
  if (index < 0 || index > Count()) ListIndexError(index);
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  CheckIndex(index);
  // Freeing is enough: the item's destructor takes it out of items_, so erasing here as well would
  // remove a second item.
  items_[static_cast<size_t>(index)]->Free();
}

// The loop ends because each freed item removes itself from the list. Going from the back means no
// other items have to shift.
void TCollection::Clear() {
  while (!items_.empty()) items_.back()->Free();
}

// An ID is given when an item joins and stays the same when SetIndex moves it, unlike Index.
TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->ID() == id) return item;
  return nullptr;
}

void TCollection::Assign(const TPersistent* source) {
  // A null source or another class goes to the base version, which throws for null and otherwise
  // asks the source to AssignTo.
  auto* other = dynamic_cast<const TCollection*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Without this test, Clear would free the very items about to be copied.
  if (other == this) return;
  Clear();
  // Each new item is of this collection's item class and takes the contents through Assign; the
  // source keeps its own items.
  for (TCollectionItem* item : other->items_) Add()->Assign(item);
}

TCollectionItem::TCollectionItem(TCollection* collection) {
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
  SetCollection(nullptr);
}

// Leaves the old collection before joining the new one, so an item is in one list at most. Joining
// appends it and gives it a fresh ID, also when it comes from another collection. Null just
// detaches it.
void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_) {
    auto& items = collection_->items_;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
  }
  collection_ = collection;
  if (collection_) {
    collection_->items_.push_back(this);
    id_ = collection_->nextId_++;
  }
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

// The index is the final position, clamped to the list. With A, B, C, D, moving A to 2 first
// leaves B, C, D and then gives B, C, A, D. An index of 99 becomes 3 and a negative one 0.
void TCollectionItem::SetIndex(int index) {
  if (!collection_) return;
  auto& items = collection_->items_;
  const int current = Index();
  if (index < 0) index = 0;
  if (index >= static_cast<int>(items.size())) index = static_cast<int>(items.size()) - 1;
  if (index == current) return;
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
}

}  // namespace vcl
