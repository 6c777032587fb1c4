#pragma once
// Claims read from stored access tokens (JSON Web Tokens in compact form).
// Only the payload is read: no signature check, no expiry check. A token that
// cannot be decoded gives the empty claims record, never an error.
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/value.h"
#include "hostconfig/time.h"

namespace pn::hostconfig {

// A moment whose JSON form is the integer count of seconds since the epoch.
struct UnixTime {
  hostconfig::Time moment;
  const hostconfig::Time& Time() const { return moment; }
  json::Value ToJSON() const;
  // Accepts a JSON integer that fits 64 bits; nothing else.
  static Result<UnixTime> FromJSON(const json::Value& value);
};

struct AccountsInfo {
  std::string AccountID;     // "bss"
  std::string IMSAccountID;  // "ims"
  bool Valid = false;        // "valid"
};

struct IAMTokenInfo {
  std::string IAMID, ID, RealmID, Identifier, Firstname, Lastname, Fullname, UserEmail;
  AccountsInfo Accounts;
  std::string Subject, SubjectType, Issuer, GrantType, Scope;
  Time Expiry, IssueAt;
};

struct UAATokenInfo {
  std::string Username, Email, UserGUID;
  Time Expiry, IssueAt;
};

// The JSON bytes of the token's payload (second segment, URL-safe base64
// without padding).
Result<std::string> DecodeAccessToken(std::string_view token);

IAMTokenInfo NewIAMTokenInfo(std::string_view token);
UAATokenInfo NewUAATokenInfo(std::string_view token);

}  // namespace pn::hostconfig
