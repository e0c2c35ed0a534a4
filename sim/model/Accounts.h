// The mail accounts a store file describes in its "accounts" member, put where each host keeps them:
// registry values of the account manager for Outlook Express, UTF-16 account files in the local
// application data folder for Windows Mail.
//
//   "accounts": {
//     "outlookExpress": {
//       "identity": "{...}",          // under Identities\<identity>\...; without it the global key
//       "default": "00000001",        // "Default Mail Account"; without it no value is written
//       "accounts": [ { "key": "00000001", "name": "...", "email": "...", "displayName": "..." } ]
//     },
//     "windowsMail": {
//       "default": "account{...}.oeaccount",   // HKCU\Software\Microsoft\IAM "Default Mail Account"
//       "files": [ { "file": "account{...}.oeaccount", "name": "...", "email": "...",
//                    "displayName": "...", "attributes": 32, "lines": ["...", ...] } ]
//     }
//   }
//
// Each field of an account is optional; an account file's "lines" replace the lines written from the
// fields. Files are written as the host writes them: a byte-order mark, UTF-16 little-endian, one element
// per line.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace sim {

// Checks the whole member first (StoreError naming `source` and the place of a fault, nothing written),
// then writes the registry values and files.
void InstallAccounts(const nlohmann::json& accounts, const std::string& source);

}  // namespace sim
