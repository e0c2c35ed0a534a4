// The mail accounts of the current identity (TzebOEAccount, TzebOEAccounts), read from where the host
// keeps them: the account manager's registry keys (Outlook Express) or the account files in the local
// application data folder (Windows Mail).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Registry.h"
#include "vcl/System.h"

namespace zeb {

class TzebOEApplication;
class TzebOEAccounts;

class TzebOEAccount : public vcl::TObject {
  VCL_CLASS(TzebOEAccount, vcl::TObject)
 public:
  // Appends itself to AccountList.
  TzebOEAccount(TzebOEApplication* OEApplication, TzebOEAccounts* AccountList);
  ~TzebOEAccount() override;
  TzebOEAccount(const TzebOEAccount&) = delete;
  TzebOEAccount& operator=(const TzebOEAccount&) = delete;

  const std::u16string& AccountName() const noexcept { return accountName_; }
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  bool IsDefault() const noexcept { return isDefault_; }
  const std::u16string& SMTPEmailAddress() const noexcept { return smtpEmailAddress_; }
  TzebOEAccounts* AccountList() const noexcept { return accountList_; }
  const std::u16string& SMTPDisplayName() const noexcept { return smtpDisplayName_; }

  // From the key open in Registry: "Account Name", "SMTP Email Address" and "SMTP Display Name", each
  // where present, as wide text. A value that is not a string raises ERegistryException.
  void ReadFromRegistry(vcl::TRegistry& Registry, bool IsDefault);
  // From the lines of an account file: the text between an element's tags, later lines winning.
  void ReadFromLines(const std::vector<std::u16string>& Lines, bool IsDefault);
  // 1-based position in AccountList; -1 when the list does not hold it.
  int Index() const noexcept;

 private:
  std::u16string accountName_;
  TzebOEApplication* oeApplication_;
  bool isDefault_ = false;
  std::u16string smtpEmailAddress_;
  TzebOEAccounts* accountList_;
  std::u16string smtpDisplayName_;
};

class TzebOEAccounts : public vcl::TObject {
  VCL_CLASS(TzebOEAccounts, vcl::TObject)
 public:
  explicit TzebOEAccounts(TzebOEApplication* OEApplication);
  ~TzebOEAccounts() override;
  TzebOEAccounts(const TzebOEAccounts&) = delete;
  TzebOEAccounts& operator=(const TzebOEAccounts&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  // 1-based; EListError outside 1..Count.
  TzebOEAccount* Items(int Index) const;

  // Frees the accounts and reads them again for OEAPI's current identity. Nothing is reported: a failure
  // ends the reading and keeps what was read.
  void Refresh();

 private:
  friend class TzebOEAccount;
  void ReadOutlookExpress(const std::u16string& identity);
  void ReadWindowsMail();

  std::vector<TzebOEAccount*> list_;
  TzebOEApplication* oeApplication_;
};

}  // namespace zeb
