// TfrmAbout: the add-in's about box, built from its stored form forms/TfrmAbout.dfm, and ShowAboutBox.
#pragma once

#include <string>

#include "quillpost/qpOptions.h"
#include "vcl/Forms.h"

namespace quillpost {

class TfrmAbout : public vcl::TForm {
  VCL_CLASS(TfrmAbout, vcl::TForm)
 public:
  explicit TfrmAbout(vcl::TComponent* owner);

  vcl::TImage* Image = nullptr;
  vcl::TPanel* pnlProductName = nullptr;
  vcl::TLabel* lblProductName = nullptr;
  vcl::TPanel* pnlVersion = nullptr;
  vcl::TLabel* ElLabel1 = nullptr;
  vcl::TLabel* lblVersion2 = nullptr;
  vcl::THTMLLabel* ElHTMLLabel1 = nullptr;
  vcl::TLinkLabel* lblSupport = nullptr;
  vcl::TLinkLabel* lblHomePage = nullptr;
  vcl::TLabel* lblCopy = nullptr;
  vcl::TButton* btnOK = nullptr;

  // Fills the version, the copyright year and the two pages' addresses.
  void FormCreate(vcl::TObject* Sender);
  // Opens the link's target with the shell's "open" verb, owned by the application window.
  void ElHTMLLabel1LinkClick(vcl::TObject* Sender, std::string HRef);

  static void DescribeClass(vcl::TClassBuilder<TfrmAbout>& c);

 protected:
  void Loaded() override;  // draws the background picture
};

// Shows the about box modally over the application window (the first-start note when `options` says so),
// then gives the application window back its enabled state and activation, and the focus to the window
// that had it.
void ShowAboutBox(const TOptions& options);

// The file version of the add-in's own library, "a.b.c.d" without leading zeros; kUnknownVersionText when
// the library carries no version resource.
std::string GetModuleVersionText();

}  // namespace quillpost
