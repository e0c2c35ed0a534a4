// Writes large store files for the store benchmarks: many messages spread over flat folders.
#pragma once

#include <cstdio>
#include <string>

namespace qp::bench {

// A store of `messages` messages in `folders` folders (the first is the Inbox), each message with a
// subject, sender, recipient, date and a short body, laid out as the store writer lays it out. False when
// the file cannot be written.
inline bool WriteLargeStore(const std::string& path, long messages, int folders) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const long perFolder = folders > 0 ? (messages + folders - 1) / folders : 0;
  long id = 1;
  std::fputs("{\n  \"folders\": [\n", out);
  for (int f = 0; f < folders; ++f) {
    std::fprintf(out, "    {\n      \"id\": %d,\n%s      \"messages\": [\n", f + 2,
                 f == 0 ? "      \"kind\": \"inbox\",\n" : "");
    for (long i = 0; i < perFolder && id <= messages; ++i, ++id) {
      std::fprintf(
          out,
          "%s        {\n          \"body\": \"Hello Bob,\\r\\n\\r\\nhere is the status of item %ld.\\r\\n"
          "\\r\\nAnn\\r\\n\",\n          \"date\": \"Tue, 03 Mar 2026 09:%02ld:00 +0000\",\n"
          "          \"from\": \"Ann Example <ann@example.com>\",\n          \"id\": %ld,\n"
          "          \"state\": 0,\n          \"subject\": \"Re: Status report %ld\",\n"
          "          \"to\": \"Bob Example <bob@example.org>\"\n        }",
          i ? ",\n" : "", id, id % 60, id, id);
    }
    const std::string name = f == 0 ? "Inbox" : "Folder " + std::to_string(f);
    std::fprintf(out, "\n      ],\n      \"name\": \"%s\"\n    }%s\n", name.c_str(),
                 f + 1 < folders ? "," : "");
  }
  std::fputs("  ]\n}\n", out);
  return std::fclose(out) == 0;
}

}  // namespace qp::bench
