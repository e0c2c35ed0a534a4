// Forms shown modally on the emulated desktop: how the loop ends, the thread's other windows around it, the
// control tree.
#include <winapi.h>

#include <gtest/gtest.h>

#include "vcl/Forms.h"
#include "winsim/control.h"

namespace {

// Runs forms through ShowModal on the emulated desktop, where an answer queued beforehand or given
// by a responder takes the user's place. A responder is called while the form is up, so a test can
// look at the desktop or act on it from inside the modal loop. Each test starts with a reset
// desktop, a registered window class for plain top-level windows and a fresh dialog form.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "TestTop";
    ASSERT_NE(RegisterClassA(&wc), 0);
    form_ = vcl::Create<vcl::TForm>(nullptr);
    form_->BorderStyle = vcl::bsDialog;
    form_->SetCaption("Dialog");
  }
  void TearDown() override {
    // The form goes first, while the desktop still knows its window.
    form_.reset();
    winsim::control::Reset();
  }
  static HWND Top(bool enabled) {
    HWND w = CreateWindowExA(0, "TestTop", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
    EnableWindow(w, enabled);
    return w;
  }
  vcl::TButton* Button(bool isDefault, bool isCancel, int result) {
    auto* b = vcl::CreateComponent<vcl::TButton>(form_.get());
    b->Default = isDefault;
    b->Cancel = isCancel;
    b->ModalResult = result;
    b->SetParent(form_.get());
    return b;
  }
  vcl::TOwned<vcl::TForm> form_;
};

TEST_F(FormTest, TheAnswerEndsTheLoopThroughTheDefaultOrCancelButtonOrAsItself) {
  Button(true, false, vcl::mrYes);
  Button(false, true, vcl::mrAbort);
  // IDOK acts through the default button and IDCANCEL through the cancel button, so their
  // ModalResult comes back. No button answers to IDNO or 42, which are returned unchanged.
  struct Case {
    int answer;
    int result;
  } cases[] = {{IDOK, vcl::mrYes}, {IDCANCEL, vcl::mrAbort}, {IDNO, IDNO}, {42, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    winsim::control::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(form_->ShowModal(), c.result);
    EXPECT_FALSE(IsWindowVisible(form_->Handle()));
  }
  EXPECT_EQ(winsim::control::MessageBoxes().size(), std::size(cases));  // asked at each showing
}

TEST_F(FormTest, WithoutButtonsOkAndCancelAreTheResults) {
  for (int answer : {IDOK, IDCANCEL}) {
    winsim::control::ClearMessageBoxes();
    auto form = vcl::Create<vcl::TForm>(nullptr);
    form->BorderStyle = vcl::bsDialog;
    winsim::control::QueueMessageBoxAnswer(answer);
    EXPECT_EQ(form->ShowModal(), answer);
  }
}

TEST_F(FormTest, TheThreadsOtherWindowsAreDisabledWhileItIsUpAndOnlyThoseAreEnabledAgain) {
  // One window is disabled beforehand, to show that the form restores only what it disabled
  // itself.
  HWND enabled = Top(true), disabled = Top(false);
  bool enabledDuring = true;
  winsim::control::SetMessageBoxResponder([&](const winsim::control::MessageBoxRecord&) {
    enabledDuring = IsWindowEnabled(enabled) != FALSE;
    return IDOK;
  });
  form_->ShowModal();
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(enabled));
  EXPECT_FALSE(IsWindowEnabled(disabled));
}

TEST_F(FormTest, AQuitEndsTheLoopWithCancelAndIsPostedAgain) {
  winsim::control::SetMessageBoxResponder([](const winsim::control::MessageBoxRecord&) {
    // With the returned id ignored, the quit message is what ends the loop.
    PostQuitMessage(3);
    return 0;  // an id the form ignores
  });
  EXPECT_EQ(form_->ShowModal(), vcl::mrCancel);
  MSG msg;
  // The quit must still be in the queue with its exit code 3, or the thread's outer loop would not
  // end.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(FormTest, AFormShownModallyCannotBeShownModallyAgain) {
  bool refused = false;
  winsim::control::SetMessageBoxResponder([&](const winsim::control::MessageBoxRecord&) {
    try {
      // This call is nested in the outer ShowModal, which must still finish normally with mrOk.
      form_->ShowModal();
    } catch (const vcl::EInvalidOperation&) {
      refused = true;
    }
    return IDOK;
  });
  EXPECT_EQ(form_->ShowModal(), vcl::mrOk);
  EXPECT_TRUE(refused);
}

TEST_F(FormTest, ControlsFollowTheirParentAndLeaveItWhenFreed) {
  auto* panel = vcl::CreateComponent<vcl::TPanel>(form_.get());
  panel->SetParent(form_.get());
  auto* label = vcl::CreateComponent<vcl::TLabel>(form_.get());
  label->SetParent(panel);
  label->SetCaption("text");
  // The label already sits in the panel, so this would make the panel a child of its own child.
  EXPECT_THROW(panel->SetParent(label), vcl::EInvalidOperation);
  form_->HandleNeeded();
  ASSERT_TRUE(label->HandleAllocated());
  EXPECT_EQ(GetParent(label->Handle()), panel->Handle());
  char text[16] = "";
  GetWindowTextA(label->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "text");
  // The form owns the label, so the label object survives the panel and can still be checked,
  // although its window went with the panel's.
  vcl::FreeAndNil(panel);
  EXPECT_EQ(label->Parent(), nullptr);
  EXPECT_FALSE(label->HandleAllocated());
  EXPECT_EQ(form_->Controls().size(), 0u);
  // The form's own window is the one left.
  EXPECT_EQ(winsim::control::WindowCount(), 1u);
}

}  // namespace
