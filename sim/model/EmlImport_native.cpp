// Importing .eml files into the store with GMime.
#include <gmime/gmime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "sim/Store.h"
#include "sim/Text.h"

namespace sim {
namespace {

struct GObjectDeleter {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

void InitOnce() {
  static const bool done = [] {
    g_mime_init();
    return true;
  }();
  (void)done;
}

std::u16string Decoded(const char* raw) {
  if (!raw) return {};
  char* text = g_mime_utils_header_decode_text(nullptr, raw);
  std::u16string out = text ? FromUtf8Lossy(text) : std::u16string();
  g_free(text);
  while (!out.empty() && (out.front() == u' ' || out.front() == u'\t')) out.erase(out.begin());
  return out;
}

// "Name <>" has a name and no address; the list form drops it, the client shows the name.
std::u16string AddressText(InternetAddressList* list, const char* raw) {
  std::u16string out;
  if (list && internet_address_list_length(list) > 0) {
    char* text = internet_address_list_to_string(list, nullptr, FALSE);
    out = text ? FromUtf8Lossy(text) : std::u16string();
    g_free(text);
  }
  if (out.empty()) out = Decoded(raw);
  for (auto at = out.find(u" <>"); at != std::u16string::npos; at = out.find(u" <>")) out.erase(at, 3);
  return out;
}

// The decoded content of a leaf part: text converted to UTF-8 from its charset, other content as it is.
std::string PartBytes(GMimePart* part, bool text, const char* charset) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  GPtr<GMimeStream> memory(g_mime_stream_mem_new());
  GPtr<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
  if (text && charset && g_ascii_strcasecmp(charset, "utf-8") != 0 &&
      g_ascii_strcasecmp(charset, "us-ascii") != 0) {
    GMimeFilter* convert = g_mime_filter_charset_new(charset, "UTF-8");
    if (convert) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), convert);
      g_object_unref(convert);
    }
  }
  g_mime_data_wrapper_write_to_stream(content, filtered.get());
  g_mime_stream_flush(filtered.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Stored texts use CRLF line ends, as the mail client keeps them.
std::u16string CrlfText(std::string_view raw) {
  std::string crlf;
  crlf.reserve(raw.size() + raw.size() / 16);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) crlf += '\r';
    crlf += raw[i];
  }
  return FromUtf8Lossy(crlf);
}

// GMime hands header texts over as they stand, bytes that are no UTF-8 included; a store holds UTF-8 only.
std::string ValidUtf8(const char* text) {
  return ToUtf8(FromUtf8Lossy(text));
}

std::string Lower(const char* text) {
  std::string out = ValidUtf8(text);
  for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

// "Content-Type: text; charset=..." names no subtype: that is plain text, with its parameters read as
// they stand. Null when the type is not a bare "text".
GPtr<GMimeContentType> BareText(GMimeObject* object) {
  const char* raw = g_mime_object_get_header(object, "Content-Type");
  if (!raw) return nullptr;
  std::string type;
  const char* c = raw;
  for (; *c && *c != ';'; ++c)
    if (!g_ascii_isspace(*c)) type += static_cast<char>(g_ascii_tolower(*c));
  if (type != "text") return nullptr;
  return GPtr<GMimeContentType>(g_mime_content_type_parse(nullptr, ("text/plain" + std::string(c)).c_str()));
}

constexpr std::uintmax_t kMaxEmlBytes = 64 * 1024 * 1024;

class PartReader {
 public:
  PartReader(Message& message, const std::string& source) : message_(message), source_(source) {}

  void Add(GMimeObject* object, int parentHandle, int depth) {
    if (depth > kMaxPartDepth) throw StoreError(source_ + ": body parts nested too deep");
    // A forwarded message, a digest entry or a returned message: its own parts stand in its place.
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (GMimeObject* body = inner ? g_mime_message_get_mime_part(inner) : nullptr)
        return Add(body, parentHandle, depth + 1);
    }
    MimePart part;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* media = type ? g_mime_content_type_get_media_type(type) : nullptr;
    const char* subtype = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
    part.contentType = media ? Lower(media) : "text";
    part.contentSubtype = subtype ? Lower(subtype) : "plain";
    const GPtr<GMimeContentType> bareText = BareText(object);
    // A type or subtype left empty ("/plain") is no type, nor is multipart one on content that could not
    // be split into parts: such content is plain text.
    const bool untyped =
        !GMIME_IS_MULTIPART(object) &&
        (part.contentType.empty() || part.contentSubtype.empty() || part.contentType == "multipart");
    if (bareText || untyped) {
      part.contentType = "text";
      part.contentSubtype = "plain";
    }
    const char* charset = bareText ? g_mime_content_type_get_parameter(bareText.get(), "charset")
                                   : g_mime_object_get_content_type_parameter(object, "charset");
    if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object)) {
      const std::string name = Lower(g_mime_content_disposition_get_disposition(disposition));
      if (name == "inline" || name == "attachment") part.disposition = name;
    }
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multi = GMIME_MULTIPART(object);
      const int count = g_mime_multipart_get_count(multi);
      if (count == 0) {
        // Without a usable boundary there are no parts: what stands there is text, as clients show it.
        part.contentType = "text";
        part.contentSubtype = "plain";
        const char* prologue = g_mime_multipart_get_prologue(multi);
        part.text = CrlfText(prologue ? prologue : "");
        message_.AddPart(parentHandle, std::move(part));
        return;
      }
      part.contentType = "multipart";
      const int handle = message_.AddPart(parentHandle, std::move(part));
      for (int i = 0; i < count; ++i) Add(g_mime_multipart_get_part(multi, i), handle, depth + 1);
      return;
    }
    if (GMIME_IS_PART(object)) {
      GMimePart* leaf = GMIME_PART(object);
      if (const char* name = g_mime_part_get_filename(leaf)) part.fileName = ValidUtf8(name);
      if (part.contentType == "text" || part.contentType == "message")
        part.text = CrlfText(PartBytes(leaf, true, charset));
      else
        part.bytes = PartBytes(leaf, false, nullptr);
    }
    message_.AddPart(parentHandle, std::move(part));
  }

 private:
  Message& message_;
  const std::string& source_;
};

std::size_t FindNoCase(const std::string& text, std::string_view word, std::size_t from) {
  const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), word.begin(),
                              word.end(), [](char a, char b) { return g_ascii_tolower(a) == b; });
  return it == text.end() ? std::string::npos : static_cast<std::size_t>(it - text.begin());
}

// A header block that runs into the body without a blank line: the first line that is not a header (nor
// a folded continuation) begins the body, as mail clients read it.
std::string WithBlankLineAfterHeaders(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    const std::string_view line(bytes.data() + at, (end == std::string::npos ? bytes.size() : end) - at);
    if (line.empty() || line == "\r") return bytes;  // a proper blank line
    const bool folded = line.front() == ' ' || line.front() == '\t';
    const std::size_t colon = line.find(':');
    const bool header = colon != std::string_view::npos && colon > 0 &&
                        line.substr(0, colon).find_first_of(" \t") == std::string_view::npos;
    if (!folded && !header) {
      if (at == 0) return bytes;  // no headers at all
      return bytes.substr(0, at) + (bytes[at - 2] == '\r' ? "\r\n" : "\n") + bytes.substr(at);
    }
    if (end == std::string::npos) return bytes;
    at = end + 1;
  }
  return bytes;
}

// "Tue, 3 Mar 2026 00:01+0000": a time without seconds glued to its zone is read as hours and minutes.
std::string SpacedDate(std::string date) {
  for (std::size_t i = 0; i + 5 < date.size(); ++i) {
    const bool digits = g_ascii_isdigit(date[i]) && g_ascii_isdigit(date[i + 1]) && date[i + 2] == ':' &&
                        g_ascii_isdigit(date[i + 3]) && g_ascii_isdigit(date[i + 4]);
    if (digits && (date[i + 5] == '+' || date[i + 5] == '-') && (i == 0 || date[i - 1] != ':')) {
      date.insert(i + 5, ":00 ");
      break;
    }
  }
  return date;
}

}  // namespace

Message ParseEml(const std::string& bytes, const std::string& sourceName) {
  InitOnce();
  // GMime holds the whole message and checks each delimiter line against every open multipart, so both
  // are bounded before it starts: far above real mail, far below what would take minutes.
  constexpr std::size_t kMaxBoundaries = 10000;
  if (bytes.size() > kMaxEmlBytes) throw StoreError(sourceName + ": larger than 64 MB");
  std::size_t boundaries = 0;
  for (std::size_t at = 0; (at = FindNoCase(bytes, "boundary", at)) != std::string::npos; at += 8)
    if (++boundaries > kMaxBoundaries)
      throw StoreError(sourceName + ": more than 10000 multipart boundaries");
  const std::string text = WithBlankLineAfterHeaders(bytes);
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GPtr<GMimeMessage> mime(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!mime || !g_mime_message_get_mime_part(mime.get()))
    throw StoreError(sourceName + ": not a MIME message");
  GMimeObject* top = GMIME_OBJECT(mime.get());
  Message m;
  if (const char* subject = g_mime_message_get_subject(mime.get()))
    m.headers[header::Subject] = FromUtf8Lossy(subject);
  struct Address {
    int property;
    GMimeAddressType type;
    const char* name;
  };
  const Address kAddresses[] = {{header::From, GMIME_ADDRESS_TYPE_FROM, "From"},
                                {header::To, GMIME_ADDRESS_TYPE_TO, "To"},
                                {header::Cc, GMIME_ADDRESS_TYPE_CC, "Cc"},
                                {header::Bcc, GMIME_ADDRESS_TYPE_BCC, "Bcc"}};
  for (const auto& a : kAddresses) {
    std::u16string value =
        AddressText(g_mime_message_get_addresses(mime.get(), a.type), g_mime_object_get_header(top, a.name));
    if (!value.empty()) m.headers[a.property] = std::move(value);
  }
  if (const char* raw = g_mime_object_get_header(top, "Date")) {
    if (GDateTime* date = g_mime_utils_header_decode_date(SpacedDate(raw).c_str())) {
      char* formatted = g_mime_utils_header_format_date(date);
      if (formatted) m.date = FromUtf8Lossy(formatted);
      g_free(formatted);
      g_date_time_unref(date);
    }
  }
  PartReader(m, sourceName).Add(g_mime_message_get_mime_part(mime.get()), 0, 1);
  return m;
}

std::vector<int> ImportEmlDirectory(Store& store, int folderId, const std::string& directory,
                                    std::vector<std::string>* refused) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) throw StoreError(directory + ": not a directory");
  if (!store.FindFolder(folderId) || folderId == Store::kRootId)
    throw StoreError("no folder " + std::to_string(folderId) + " to import into");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".eml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // Everything is read before anything is added: a refused file either stops all, or is only listed.
  std::vector<Message> messages;
  for (const auto& file : files) {
    try {
      std::error_code sizeError;
      if (fs::file_size(file, sizeError) > kMaxEmlBytes && !sizeError)
        throw StoreError(file.string() + ": larger than 64 MB");  // not read into memory first
      std::ifstream in(file, std::ios::binary);
      if (!in) throw StoreError(file.string() + ": cannot be opened");
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (!in && !in.eof()) throw StoreError(file.string() + ": cannot be read");
      messages.push_back(ParseEml(bytes.str(), file.string()));
    } catch (const StoreError& e) {
      if (!refused) throw;
      refused->push_back(e.what());
    }
  }
  std::vector<int> ids;
  for (auto& m : messages) ids.push_back(store.AddMessage(folderId, std::move(m)));
  return ids;
}

}  // namespace sim
