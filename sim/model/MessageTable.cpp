// The packed form of stored messages: how a message's texts and parts lie in the store's chunks, the views
// that read them in place, and the id index.
#include <algorithm>
#include <cstring>
#include <utility>

#include "Packing.h"

namespace sim {
namespace {

// Layout of one message: a flags byte, the date, the headers (count, then property and text each), the
// parts (count, then handle, parent, a flags byte, the strings the flags name, and the content). Numbers
// are LEB128; strings are a length and bytes; texts are UTF-8, and a lone surrogate (which OEAPI callers
// can hand in) is kept as its own three-byte sequence so every text reads back as it was written.
constexpr unsigned char kDerivedNormalized = 1;  // header 49 is the normalized subject, not stored
constexpr unsigned char kPartTyped = 1, kPartFileName = 2, kPartDisposition = 4, kPartBytes = 8;

void PutNumber(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void PutString(std::string& out, std::string_view s) {
  PutNumber(out, s.size());
  out.append(s);
}

void PutText(std::string& out, std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    char32_t code = c;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      code = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (code >> 18));
      bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  PutString(out, bytes);
}

// The packed texts were written by PutText or checked as UTF-8 by the loader: no check is needed here.
std::u16string TextOf(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t code = b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n && i + k < bytes.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    i += n;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

struct Cursor {
  const char* at;
  std::uint64_t Number() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(*at++);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (b < 0x80) return v;
    }
  }
  std::string_view String() {
    const auto n = static_cast<std::size_t>(Number());
    std::string_view s(at, n);
    at += n;
    return s;
  }
  int Int() { return static_cast<int>(static_cast<std::int64_t>(Number())); }
};

// Property numbers and handles are positive ints; they are packed as their unsigned value.
std::uint64_t Unsigned(int v) {
  return static_cast<std::uint32_t>(v);
}

void PutPart(std::string& out, int handle, int parent, std::string_view type, std::string_view subtype,
             std::string_view fileName, std::string_view disposition, bool bytes) {
  PutNumber(out, Unsigned(handle));
  PutNumber(out, Unsigned(parent));
  const bool typed = type != "text" || subtype != "plain";
  out += static_cast<char>((typed ? kPartTyped : 0) | (fileName.empty() ? 0 : kPartFileName) |
                           (disposition.empty() ? 0 : kPartDisposition) | (bytes ? kPartBytes : 0));
  if (typed) {
    PutString(out, type);
    PutString(out, subtype);
  }
  if (!fileName.empty()) PutString(out, fileName);
  if (!disposition.empty()) PutString(out, disposition);
}

}  // namespace

// What AddMessage has always done: a message without parts gets an empty text root, and one with a subject
// but no normalized subject gets it derived (here: computed when read).
void PackMessage(std::string& out, const Message& m) {
  const bool derived = !m.headers.count(header::NormalizedSubject) && m.headers.count(header::Subject);
  out += static_cast<char>(derived ? kDerivedNormalized : 0);
  PutText(out, m.date);
  PutNumber(out, m.headers.size());
  for (const auto& [prop, text] : m.headers) {
    PutNumber(out, Unsigned(prop));
    PutText(out, text);
  }
  if (m.parts.empty()) {
    PutNumber(out, 1);
    PutPart(out, 1, 0, "text", "plain", "", "", false);
    PutString(out, "");
    return;
  }
  // A lone part put in without AddPart is the root.
  const bool lone = m.parts.size() == 1 && m.parts.front().handle == 0;
  PutNumber(out, m.parts.size());
  for (const MimePart& p : m.parts) {
    if (p.handle <= 0 && !lone) throw StoreError("a body part without a handle");
    const bool bytes = !p.bytes.empty();
    PutPart(out, lone ? 1 : p.handle, lone ? 0 : p.parent, p.contentType, p.contentSubtype, p.fileName,
            p.disposition, bytes);
    if (bytes)
      PutString(out, p.bytes);
    else
      PutText(out, p.text);
  }
}

void PackMessage(std::string& out, const Store::RawMessage& m) {
  bool named = false, normalized = false;
  for (const auto& [prop, text] : m.headers) {
    named = named || prop == header::Subject;
    normalized = normalized || prop == header::NormalizedSubject;
  }
  out += static_cast<char>(named && !normalized ? kDerivedNormalized : 0);
  PutString(out, m.date);
  PutNumber(out, m.headers.size());
  for (const auto& [prop, text] : m.headers) {
    PutNumber(out, Unsigned(prop));
    PutString(out, text);
  }
  PutNumber(out, m.parts.size());
  for (const Store::RawPart& p : m.parts) {
    PutPart(out, p.handle, p.parent, p.type, p.subtype, p.fileName, p.disposition, p.bytes);
    PutString(out, p.content);
  }
}

namespace {

// Steps over the date and the headers: the cursor then stands at the part count.
Cursor PartsOf(const char* blob) {
  Cursor c{blob + 1};
  c.String();
  for (auto n = c.Number(); n > 0; --n) {
    c.Number();
    c.String();
  }
  return c;
}

}  // namespace

std::u16string StoredPart::Text() const {
  return bytes_ ? std::u16string() : TextOf(content_);
}

std::vector<int> StoredPart::Children() const {
  std::vector<int> children;
  const char* at = partsBegin_;
  for (std::size_t i = 0; i < partCount_; ++i) {
    const StoredPart p = StoredMessage::NextPart(at, partsBegin_, partCount_);
    if (p.parent_ == handle_ && p.handle_ != handle_) children.push_back(p.handle_);
  }
  return children;
}

MimePart StoredPart::ToPart() const {
  MimePart p;
  p.handle = handle_;
  p.parent = parent_;
  p.children = Children();
  p.contentType = type_;
  p.contentSubtype = subtype_;
  p.fileName = fileName_;
  p.disposition = disposition_;
  if (bytes_)
    p.bytes = content_;
  else
    p.text = TextOf(content_);
  return p;
}

std::u16string StoredMessage::Date() const {
  Cursor c{blob_ + 1};
  return TextOf(c.String());
}

std::optional<std::u16string> StoredMessage::FindHeader(int property) const {
  Cursor c{blob_ + 1};
  c.String();
  for (auto n = c.Number(); n > 0; --n) {
    const int prop = c.Int();
    const std::string_view text = c.String();
    if (prop == property) return TextOf(text);
    if (prop > property) break;
  }
  if (property == header::NormalizedSubject && (*blob_ & kDerivedNormalized))
    return NormalizeSubject(Header(header::Subject));
  return std::nullopt;
}

std::vector<std::pair<int, std::u16string>> StoredMessage::Headers() const {
  std::vector<std::pair<int, std::u16string>> headers;
  Cursor c{blob_ + 1};
  c.String();
  const auto n = c.Number();
  headers.reserve(n + 1);
  for (auto i = n; i > 0; --i) {
    const int prop = c.Int();
    headers.emplace_back(prop, TextOf(c.String()));
  }
  if (*blob_ & kDerivedNormalized) {
    const auto at = std::lower_bound(headers.begin(), headers.end(), header::NormalizedSubject,
                                     [](const auto& e, int p) { return e.first < p; });
    headers.emplace(at, header::NormalizedSubject, Header(header::NormalizedSubject));
  }
  return headers;
}

std::size_t StoredMessage::PartCount() const {
  return static_cast<std::size_t>(PartsOf(blob_).Number());
}

StoredPart StoredMessage::NextPart(const char*& at, const char* begin, std::size_t count) {
  Cursor c{at};
  StoredPart p;
  p.handle_ = c.Int();
  p.parent_ = c.Int();
  const auto flags = static_cast<unsigned char>(*c.at++);
  if (flags & kPartTyped) {
    p.type_ = c.String();
    p.subtype_ = c.String();
  }
  if (flags & kPartFileName) p.fileName_ = c.String();
  if (flags & kPartDisposition) p.disposition_ = c.String();
  p.content_ = c.String();
  p.bytes_ = (flags & kPartBytes) != 0;
  p.partsBegin_ = begin;
  p.partCount_ = count;
  at = c.at;
  return p;
}

StoredPart StoredMessage::PartAt(std::size_t index) const {
  Cursor c = PartsOf(blob_);
  const auto count = static_cast<std::size_t>(c.Number());
  const char* at = c.at;
  for (std::size_t i = 0; i < count; ++i) {
    StoredPart p = NextPart(at, c.at, count);
    if (i == index) return p;
  }
  return {};
}

StoredPart StoredMessage::Part(int handle) const {
  if (handle <= 0) return {};
  Cursor c = PartsOf(blob_);
  const auto count = static_cast<std::size_t>(c.Number());
  const char* at = c.at;
  // Handles grow with the position, so the search ends at the first larger one.
  for (std::size_t i = 0; i < count; ++i) {
    StoredPart p = NextPart(at, c.at, count);
    if (p.Handle() == handle) return p;
    if (p.Handle() > handle) break;
  }
  return {};
}

int StoredMessage::RootHandle() const {
  return PartAt(0).Handle();
}

int StoredMessage::Navigate(int handle, int location) const {
  if (location == 0) return RootHandle();
  const StoredPart part = Part(handle);
  if (!part) return 0;
  switch (location) {
    case 1:
      return part.Parent();
    case 2:
    case 3: {
      const std::vector<int> children = part.Children();
      if (children.empty()) return 0;
      return location == 2 ? children.front() : children.back();
    }
    case 4:
    case 5: {
      // One pass over the parts instead of a list of the parent's children per step: a walk along a level
      // steps through every sibling.
      const int parent = part.Parent();
      if (!parent || parent == handle || !Part(parent)) return 0;
      Cursor c = PartsOf(blob_);
      const auto count = static_cast<std::size_t>(c.Number());
      const char* at = c.at;
      int previous = 0;
      bool passed = false;
      for (std::size_t i = 0; i < count; ++i) {
        const StoredPart p = NextPart(at, c.at, count);
        if (p.Parent() != parent || p.Handle() == parent) continue;
        if (passed) return p.Handle();
        if (p.Handle() == handle) {
          if (location == 5) return previous;
          passed = true;
        }
        previous = p.Handle();
      }
      return 0;
    }
    default:
      return 0;
  }
}

int StoredMessage::FindTextPart(const std::string& subtype) const {
  // Depth first from the root, in child order. A child always comes after its parent in handle order.
  const std::size_t count = PartCount();
  std::vector<StoredPart> parts;
  parts.reserve(count);
  {
    Cursor c = PartsOf(blob_);
    c.Number();
    const char* at = c.at;
    for (std::size_t i = 0; i < count; ++i) parts.push_back(NextPart(at, c.at, count));
  }
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> first(count, kNone), next(count, kNone);
  for (std::size_t j = count; j-- > 1;) {
    const int parent = parts[j].Parent();
    auto it = std::lower_bound(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(j), parent,
                               [](const StoredPart& p, int h) { return p.Handle() < h; });
    if (it == parts.begin() + static_cast<std::ptrdiff_t>(j) || it->Handle() != parent) continue;
    const auto at = static_cast<std::size_t>(it - parts.begin());
    next[j] = first[at];
    first[at] = j;
  }
  std::vector<std::size_t> pending;
  if (count) pending.push_back(0);
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    const StoredPart& part = parts[i];
    if (!part.Multipart() && part.type_ == "text" && part.subtype_ == subtype && !part.Attachment())
      return part.Handle();
    std::vector<std::size_t> children;
    for (std::size_t k = first[i]; k != kNone; k = next[k]) children.push_back(k);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return 0;
}

std::size_t StoredMessage::TextBytes() const {
  Cursor c{blob_ + 1};
  std::size_t bytes = c.String().size();
  for (auto n = c.Number(); n > 0; --n) {
    c.Number();
    bytes += c.String().size();
  }
  const auto count = static_cast<std::size_t>(c.Number());
  const char* at = c.at;
  for (std::size_t i = 0; i < count; ++i) bytes += NextPart(at, c.at, count).content_.size();
  return bytes;
}

Message StoredMessage::ToMessage() const {
  Message m;
  m.id = id_;
  m.folderId = folderId_;
  m.state = state_;
  m.marked = marked_;
  m.unread = unread_;
  m.date = Date();
  for (auto& [prop, text] : Headers()) m.headers[prop] = std::move(text);
  const std::size_t count = PartCount();
  m.parts.reserve(count);
  Cursor c = PartsOf(blob_);
  c.Number();
  const char* at = c.at;
  for (std::size_t i = 0; i < count; ++i) m.parts.push_back(NextPart(at, c.at, count).ToPart());
  return m;
}

std::size_t Store::IdIndex::Home(int id) const {
  return (static_cast<std::uint32_t>(id) * 0x9E3779B1u) & (entries_.size() - 1);
}

std::uint32_t Store::IdIndex::Find(int id) const {
  // 0 marks a free entry: it must not be found as one.
  if (entries_.empty() || id == 0) return kNone;
  for (std::size_t i = Home(id);; i = (i + 1) & (entries_.size() - 1)) {
    if (entries_[i].id == id) return entries_[i].slot;
    if (entries_[i].id == 0) return kNone;
  }
}

void Store::IdIndex::Grow(std::size_t capacity) {
  std::size_t size = 16;
  while (size < capacity * 2) size *= 2;
  if (size <= entries_.size()) return;
  std::vector<Entry> old = std::exchange(entries_, std::vector<Entry>(size));
  for (const Entry& e : old) {
    if (!e.id) continue;
    std::size_t i = Home(e.id);
    while (entries_[i].id) i = (i + 1) & (entries_.size() - 1);
    entries_[i] = e;
  }
}

void Store::IdIndex::Reserve(std::size_t count) {
  Grow(count);
}

void Store::IdIndex::Insert(int id, std::uint32_t slot) {
  if ((size_ + 1) * 2 > entries_.size()) Grow(std::max<std::size_t>(16, (size_ + 1) * 2));
  std::size_t i = Home(id);
  while (entries_[i].id) i = (i + 1) & (entries_.size() - 1);
  entries_[i] = Entry{id, slot};
  ++size_;
}

// Backward-shift deletion: the entries after the hole that would no longer be found move into it.
void Store::IdIndex::Erase(int id) {
  if (entries_.empty()) return;
  const std::size_t mask = entries_.size() - 1;
  std::size_t hole = Home(id);
  while (entries_[hole].id != id) {
    if (entries_[hole].id == 0) return;
    hole = (hole + 1) & mask;
  }
  for (std::size_t i = (hole + 1) & mask; entries_[i].id; i = (i + 1) & mask) {
    const std::size_t home = Home(entries_[i].id);
    // The entry stays if its home lies cyclically within (hole, i].
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    entries_[hole] = entries_[i];
    hole = i;
  }
  entries_[hole] = Entry{};
  --size_;
}

}  // namespace sim
