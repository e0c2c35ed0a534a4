// The host check of the plug-in object: which process images are the mail clients.
#include <gtest/gtest.h>

#include <string>

#include "quillpost/zebOEAddin.h"

namespace {

// Runs a table of image paths through both forms of the check, with and without the out-parameter,
// so the two must agree on each row.
TEST(SupportedHostTest, OnlyTheFileNameOfTheTwoMailClientsCounts) {
  struct Case {
    std::string imagePath;
    bool supported;
    bool windowsMail;
  };
  // A bare drive prefix as in "C:winmail.exe" must be cut off like a folder, and a match must
  // cover the whole last component: "msimn.exe.bak" fails.
  const Case cases[] = {
      {"C:\\Program Files\\Outlook Express\\msimn.exe", true, false},
      {"D:\\Other Folder\\MSIMN.EXE", true, false},
      {"C:\\Program Files\\Windows Mail\\WinMail.exe", true, true},
      {"C:winmail.exe", true, true},
      {"msimn.exe", true, false},
      {"\\\\server\\share\\WINMAIL.EXE", true, true},
      {"C:\\" + std::string(400, 'x') + "\\msimn.exe", true, false},
      {"C:\\Program Files\\Microsoft Office\\outlook.exe", false, false},
      {"C:\\Program Files\\Outlook Express\\msimn2.exe", false, false},
      {"C:\\msimn.exe\\other.exe", false, false},
      {"C:\\Program Files\\Outlook Express\\msimn.exe.bak", false, false},
      {"C:\\Program Files\\Windows Mail\\", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imagePath.substr(0, 60));
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
    // fails, even for a refused path.
    bool windowsMail = !c.windowsMail;
    EXPECT_EQ(quillpost::IsSupportedHost(c.imagePath, &windowsMail), c.supported);
    EXPECT_EQ(windowsMail, c.windowsMail);
    EXPECT_EQ(quillpost::IsSupportedHost(c.imagePath), c.supported);
  }
}

}  // namespace
