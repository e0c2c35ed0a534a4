// The about box over an emulated host window: its notes, version and year, the host's state around the
// modal loop, and the links through the shell's "open" verb.
#include <winapi.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillpost/qpAbout.h"
#include "quillpost/uConsts.h"
#include "winsim/control.h"

namespace {

using quillpost::TfrmAbout;

std::string Year() {
  const std::time_t now = std::time(nullptr);
  return std::to_string(std::localtime(&now)->tm_year + 1900);
}

// Two windows exist when a test body starts, main_ and list_; the window count checked after the
// box has closed relies on that.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "TestHostMain";
    ASSERT_NE(RegisterClassA(&wc), 0);
    main_ = CreateWindowExA(0, "TestHostMain", "Outlook Express", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600,
                            400, nullptr, nullptr, nullptr, nullptr);
    list_ = CreateWindowExA(0, "TestHostMain", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main_, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(main_ && list_);
    SetFocus(list_);
    // This handle is the owner that the tests expect for both the box and the shell calls.
    vcl::Application().SetHandle(main_);
  }
  void TearDown() override {
    // The application object is shared by the tests in the process, so a handle to this test's
    // window must not stay behind.
    vcl::Application().SetHandle(nullptr);
    winsim::control::Reset();
  }

  // A first start when `first`; the registry decides it as the add-in does.
  static quillpost::TOptions Options(bool first) {
    // The earlier object is destroyed at the end of this statement, before the returned one is
    // constructed, so the returned one finds the registry as a previous start left it. With first
    // set, the result depends on the registry holding no earlier start.
    if (!first) quillpost::TOptions earlier(quillpost::kOptionsKeyPath);
    return quillpost::TOptions(quillpost::kOptionsKeyPath);
  }

  HWND main_ = nullptr;
  HWND list_ = nullptr;
};

TEST_F(AboutTest, TheFormIsBuiltFromItsStoredForm) {
  auto form = vcl::Create<TfrmAbout>(nullptr);
  EXPECT_EQ(form->Caption(), "Quillpost for Outlook Express");
  EXPECT_EQ(form->ClientWidth, 288);
  EXPECT_EQ(form->ClientHeight, 375);
  EXPECT_EQ(form->BorderStyle, vcl::bsDialog);
  EXPECT_EQ(form->BorderIcons, vcl::TBorderIcons{vcl::biSystemMenu});
  EXPECT_EQ(form->Position, vcl::poScreenCenter);
  EXPECT_EQ(form->Font().Name, "MS Sans Serif");
  EXPECT_EQ(form->Font().Height, -11);
  EXPECT_EQ(form->lblProductName->Caption(), "Quillpost\r\nfor Outlook Express\r\nand Windows Mail");
  EXPECT_EQ(form->lblProductName->Parent(), form->pnlProductName);
  EXPECT_TRUE(form->lblProductName->EffectiveFont().Style.Contains(vcl::fsBold));
  EXPECT_EQ(form->lblProductName->EffectiveFont().Height, -13);
  EXPECT_EQ(form->pnlProductName->Color(), 15061185);
  EXPECT_EQ(form->ElLabel1->Caption(), "Version: ");
  EXPECT_EQ(form->lblVersion2->Parent(), form->pnlVersion);
  EXPECT_EQ(form->lblVersion2->Left(), 120);
  EXPECT_EQ(form->pnlVersion->Top(), 108);
  EXPECT_EQ(form->btnOK->Width(), 75);
  EXPECT_EQ(form->btnOK->Caption(), "OK");
  // Default and Cancel together let both Enter and Esc press this button.
  EXPECT_TRUE(form->btnOK->Default && form->btnOK->Cancel);
  EXPECT_EQ(form->btnOK->ModalResult, vcl::mrOk);
  EXPECT_TRUE(form->Image->Stretch);
  EXPECT_FALSE(form->Image->Picture().Empty());
  EXPECT_EQ(form->lblSupport->Caption(), "Support");
  EXPECT_EQ(form->lblHomePage->Caption(), "Home page");
  EXPECT_EQ(form->lblHomePage->URL(), quillpost::kHomePageURL);
  EXPECT_EQ(form->lblSupport->URL(), quillpost::kSupportURL);
}

// Checks the version text at its source and again on the label, so a failure shows whether the
// reading or the display is wrong.
TEST_F(AboutTest, TheVersionLabelIsTheModulesFileVersionWithoutLeadingZeros) {
  EXPECT_EQ(quillpost::GetModuleVersionText(), "2.10.0.35");
  auto form = vcl::Create<TfrmAbout>(nullptr);
  EXPECT_EQ(form->lblVersion2->Caption(), "2.10.0.35");
  EXPECT_EQ(form->lblCopy->Caption(), "Copyright \xA9 " + Year() + " Zebworks");
}

TEST_F(AboutTest, ThePluginLibraryCarriesTheProjectsVersion) {
  const char* dir = std::getenv("QP_BIN_DIR");
  // The test needs QP_BIN_DIR to name the directory of the built library; without it the test
  // fails rather than being skipped.
  ASSERT_NE(dir, nullptr);
  const std::string library = std::string(dir) + "/QuillpostOE.so";
  const DWORD size = GetFileVersionInfoSizeA(library.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(library.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block "\\" holds the fixed version data. The call returns a pointer into data, so
  // that buffer must stay alive while info is used.
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length));
  // Each 32-bit half packs two numbers, high word first: 0x0002000A and 0x00000023 read as
  // 2.10.0.35.
  const std::string version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(info->dwFileVersionLS));
  EXPECT_EQ(version, QP_PROJECT_VERSION);
}

TEST_F(AboutTest, TheFirstStartShowsWhereTheCommandIsInsteadOfTheDefaultNote) {
  struct Case {
    bool first;
    bool firstNote;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first ? "first start" : "later start");
    // Both are cleared for each case: an options object from the case before would turn a first
    // start into a later one, and an old box would spoil the count of one.
    winsim::control::ClearRegistry();
    winsim::control::ClearMessageBoxes();
    quillpost::ShowAboutBox(Options(c.first));
    const auto boxes = winsim::control::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quillpost for Outlook Express");
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_EQ(boxes[0].owner, main_);
    const bool hasFirstNote = boxes[0].text.find("<b>Message->Quillpost...</b>") != std::string::npos;
    const bool hasDefaultNote = boxes[0].text.find("www.zebworks.com</a>") != std::string::npos;
    EXPECT_EQ(hasFirstNote, c.firstNote);
    EXPECT_EQ(hasDefaultNote, !c.firstNote);
    EXPECT_NE(boxes[0].text.find("Version:  | 2.10.0.35"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(Year()), std::string::npos);
  }
}

TEST_F(AboutTest, TheHostIsDisabledWhileTheBoxIsOpenAndGetsItsStateFocusAndActivationBack) {
  // Both starting states are needed: a box that simply enabled its owner at the end would pass the
  // first round and fail the second.
  for (bool enabledBefore : {true, false}) {
    SCOPED_TRACE(enabledBefore ? "enabled before" : "disabled before");
    EnableWindow(main_, enabledBefore);
    SetActiveWindow(main_);
    SetFocus(list_);
    // The starting values are the failing ones, so the test also fails if the responder is never
    // called.
    bool enabledWhileOpen = true, boxActive = false;
    // The responder runs while the box is open, the one moment at which the disabled host can be
    // observed. The value it returns becomes the box's answer.
    winsim::control::SetMessageBoxResponder([&](const winsim::control::MessageBoxRecord& box) {
      enabledWhileOpen = IsWindowEnabled(main_) != FALSE;
      boxActive = box.dialog && GetActiveWindow() == box.dialog && IsWindowVisible(box.dialog);
      return IDOK;
    });
    quillpost::ShowAboutBox(Options(true));
    EXPECT_FALSE(enabledWhileOpen);
    EXPECT_TRUE(boxActive);
    EXPECT_EQ(IsWindowEnabled(main_) != FALSE, enabledBefore);
    EXPECT_EQ(GetActiveWindow(), main_);
    EXPECT_EQ(GetFocus(), list_);
    EXPECT_EQ(winsim::control::WindowCount(), 2u);  // the box's windows are gone
  }
}

TEST_F(AboutTest, EscOrClosingEndsTheBoxAsWell) {
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    // The answer is queued beforehand because ShowAboutBox returns only once the box has closed.
    winsim::control::QueueMessageBoxAnswer(answer);
    quillpost::ShowAboutBox(Options(false));
    // Records pile up over the loop, so the last one belongs to this round.
    EXPECT_EQ(winsim::control::MessageBoxes().back().answer, answer);
    EXPECT_TRUE(IsWindowEnabled(main_));
  }
}

// Only http and https addresses are passed on, whatever the case of the scheme. Paths, file,
// script and mail links and an empty link must cause no shell call at all.
TEST_F(AboutTest, LinksGoToTheShellsOpenVerbOnlyForWebAddresses) {
  auto form = vcl::Create<TfrmAbout>(nullptr);
  struct Case {
    std::string href;
    bool opened;
  } cases[] = {
      {"https://www.zebworks.com/", true},
      {"HTTP://example.com/page?x=1", true},
      {"file:///C:/Windows/system32/calc.exe", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    // Shell calls add up over the cases, so each one is measured against the count before its
    // click.
    const size_t before = winsim::control::ShellExecutions().size();
    form->ElHTMLLabel1LinkClick(form->ElHTMLLabel1, c.href);
    const auto runs = winsim::control::ShellExecutions();
    ASSERT_EQ(runs.size(), before + (c.opened ? 1 : 0));
    // A refused link adds no record, and runs.back() would then be that of an earlier case.
    if (!c.opened) continue;
    EXPECT_EQ(runs.back().verb, "open");
    EXPECT_EQ(runs.back().file, c.href);
    EXPECT_EQ(runs.back().owner, main_);
    EXPECT_EQ(runs.back().show, SW_RESTORE);
  }
}

// Clicks the controls themselves instead of calling the handler, so the wiring from each link to
// its page is covered too. The records are in click order.
TEST_F(AboutTest, TheNotesLinkAndTheLinkLabelsOpenTheirPages) {
  auto form = vcl::Create<TfrmAbout>(nullptr);
  // ClickLink(0) needs this link to exist, so a note without it stops the test here.
  ASSERT_EQ(form->ElHTMLLabel1->Document().links.size(), 1u);
  form->ElHTMLLabel1->ClickLink(0);
  form->lblHomePage->Click();
  form->lblSupport->Click();
  const auto runs = winsim::control::ShellExecutions();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].file, "https://www.zebworks.com/");
  EXPECT_EQ(runs[1].file, quillpost::kHomePageURL);
  EXPECT_EQ(runs[2].file, quillpost::kSupportURL);
}

}  // namespace
