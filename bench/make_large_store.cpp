// Writes a large store file for measuring the simulator: make_large_store MESSAGES FOLDERS FILE.
#include <cstdio>
#include <cstdlib>

#include "large_store.h"

// Checks the arguments and passes them to WriteLargeStore; exit code 2 means a bad command line, 1
// a file that was not written.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: make_large_store MESSAGES FOLDERS FILE\n", stderr);
    return 2;
  }
  const long messages = std::strtol(argv[1], nullptr, 10);
  const int folders = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  // strtol gives 0 for text without digits, so a FOLDERS of "abc" ends here.
  if (messages < 0 || folders < 1) {
    std::fputs("make_large_store: MESSAGES >= 0 and FOLDERS >= 1\n", stderr);
    return 2;
  }
  if (!qp::bench::WriteLargeStore(argv[3], messages, folders)) {
    std::fprintf(stderr, "make_large_store: %s cannot be written\n", argv[3]);
    return 1;
  }
  return 0;
}
