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

std::u16string AddressText(InternetAddressList* list) {
  if (!list || internet_address_list_length(list) == 0) return {};
  char* text = internet_address_list_to_string(list, nullptr, FALSE);
  std::u16string out = text ? FromUtf8Lossy(text) : std::u16string();
  g_free(text);
  return out;
}

// The decoded content of a leaf part, converted to UTF-8 from its charset.
std::u16string PartText(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  GPtr<GMimeStream> memory(g_mime_stream_mem_new());
  GPtr<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0) {
    GMimeFilter* convert = g_mime_filter_charset_new(charset, "UTF-8");
    if (convert) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), convert);
      g_object_unref(convert);
    }
  }
  g_mime_data_wrapper_write_to_stream(content, filtered.get());
  g_mime_stream_flush(filtered.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  std::string raw(reinterpret_cast<const char*>(bytes->data), bytes->len);
  // Stored texts use CRLF line ends, as the mail client keeps them.
  std::string crlf;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) crlf += '\r';
    crlf += raw[i];
  }
  return FromUtf8Lossy(crlf);
}

std::string Lower(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

void AddObject(GMimeObject* object, Message& message, int parentHandle) {
  MimePart part;
  GMimeContentType* type = g_mime_object_get_content_type(object);
  const char* media = type ? g_mime_content_type_get_media_type(type) : nullptr;
  const char* subtype = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
  part.contentType = media ? Lower(media) : "text";
  part.contentSubtype = subtype ? Lower(subtype) : "plain";
  if (GMIME_IS_MULTIPART(object)) {
    part.contentType = "multipart";
    const int handle = message.AddPart(parentHandle, std::move(part));
    GMimeMultipart* multi = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multi); ++i)
      AddObject(g_mime_multipart_get_part(multi, i), message, handle);
    return;
  }
  if (GMIME_IS_PART(object)) {
    GMimePart* leaf = GMIME_PART(object);
    if (const char* name = g_mime_part_get_filename(leaf)) part.fileName = name;
    part.text = PartText(leaf);
  }
  message.AddPart(parentHandle, std::move(part));
}

}  // namespace

Message ParseEml(const std::string& bytes, const std::string& sourceName) {
  InitOnce();
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GPtr<GMimeMessage> mime(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!mime || !g_mime_message_get_mime_part(mime.get()))
    throw StoreError(sourceName + ": not a MIME message");
  Message m;
  if (const char* subject = g_mime_message_get_subject(mime.get()))
    m.headers[header::Subject] = FromUtf8Lossy(subject);
  const std::pair<int, GMimeAddressType> kAddresses[] = {{header::From, GMIME_ADDRESS_TYPE_FROM},
                                                         {header::To, GMIME_ADDRESS_TYPE_TO},
                                                         {header::Cc, GMIME_ADDRESS_TYPE_CC},
                                                         {header::Bcc, GMIME_ADDRESS_TYPE_BCC}};
  for (const auto& [prop, kind] : kAddresses) {
    std::u16string text = AddressText(g_mime_message_get_addresses(mime.get(), kind));
    if (!text.empty()) m.headers[prop] = std::move(text);
  }
  if (GDateTime* date = g_mime_message_get_date(mime.get())) {
    char* text = g_mime_utils_header_format_date(date);
    if (text) m.date = FromUtf8Lossy(text);
    g_free(text);
  }
  AddObject(g_mime_message_get_mime_part(mime.get()), m, 0);
  return m;
}

std::vector<int> ImportEmlDirectory(Store& store, int folderId, const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) throw StoreError(directory + ": not a directory");
  if (!store.FindFolder(folderId) || folderId == Store::kRootId)
    throw StoreError("no folder " + std::to_string(folderId) + " to import into");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".eml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // Everything is parsed before anything is added, so a bad file adds nothing.
  std::vector<Message> messages;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StoreError(file.string() + ": cannot be opened");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    messages.push_back(ParseEml(bytes.str(), file.string()));
  }
  std::vector<int> ids;
  for (auto& m : messages) ids.push_back(store.AddMessage(folderId, std::move(m)));
  return ids;
}

}  // namespace sim
