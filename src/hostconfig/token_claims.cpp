/*
 * Reads the claims carried in dot-separated access tokens into IAMTokenInfo or UAATokenInfo.
 * DecodeAccessToken base64-decodes the second segment, and DecodeInfo parses it as JSON and fills
 * the info through the shared field tables. The "exp" and "iat" claims are integer Unix seconds
 * handled by UnixTime, not the RFC 3339 text that the Time overload expects. Every failure gives a
 * default-constructed info.
 */
#include "hostconfig/token_claims.h"

#include "base/base64.h"
#include "base/json/parse.h"
#include "hostconfig/record_codec.h"

namespace pn::hostconfig {
namespace {
// Decodes a claim read as UnixTime into a Time member.
template <class R, Time R::*M>
Status DecodeUnix(std::string_view, const json::Value& v, R& r) {
  // The key argument is ignored, so a non-integer claim fails with UnixTime's message, which does
  // not name the field.
  PN_TRY(UnixTime t, UnixTime::FromJSON(v));
  r.*M = t.moment;
  return {};
}

template <class R, Time R::*M>
std::optional<json::Value> EncodeUnix(const R& r) {
  // Writes only unix_seconds; nanos and offset are not written.
  return UnixTime{r.*M}.ToJSON();
}

}  // namespace

namespace codec {

template <>
const Fields<AccountsInfo>& FieldsOf<AccountsInfo>() {
  static const Fields<AccountsInfo> f{PN_FIELD_KEY(AccountsInfo, AccountID, "bss"),
                                      PN_FIELD_KEY(AccountsInfo, IMSAccountID, "ims"),
                                      PN_FIELD_KEY(AccountsInfo, Valid, "valid")};
  return f;
}

template <>
const Fields<IAMTokenInfo>& FieldsOf<IAMTokenInfo>() {
  using I = IAMTokenInfo;
  static const Fields<I> f{
      PN_FIELD_KEY(I, IAMID, "iam_id"),
      PN_FIELD_KEY(I, ID, "id"),
      PN_FIELD_KEY(I, RealmID, "realmid"),
      PN_FIELD_KEY(I, Identifier, "identifier"),
      PN_FIELD_KEY(I, Firstname, "given_name"),
      PN_FIELD_KEY(I, Lastname, "family_name"),
      PN_FIELD_KEY(I, Fullname, "name"),
      PN_FIELD_KEY(I, UserEmail, "email"),
      PN_FIELD_KEY(I, Accounts, "account"),
      PN_FIELD_KEY(I, Subject, "sub"),
      PN_FIELD_KEY(I, SubjectType, "sub_type"),
      PN_FIELD_KEY(I, Issuer, "iss"),
      PN_FIELD_KEY(I, GrantType, "grant_type"),
      PN_FIELD_KEY(I, Scope, "scope"),
      Field<I>{"exp", &DecodeUnix<I, &I::Expiry>, &EncodeUnix<I, &I::Expiry>},
      Field<I>{"iat", &DecodeUnix<I, &I::IssueAt>, &EncodeUnix<I, &I::IssueAt>},
  };
  return f;
}

template <>
const Fields<UAATokenInfo>& FieldsOf<UAATokenInfo>() {
  using U = UAATokenInfo;
  static const Fields<U> f{
      PN_FIELD_KEY(U, Username, "user_name"),
      PN_FIELD_KEY(U, Email, "email"),
      PN_FIELD_KEY(U, UserGUID, "user_id"),
      Field<U>{"exp", &DecodeUnix<U, &U::Expiry>, &EncodeUnix<U, &U::Expiry>},
      Field<U>{"iat", &DecodeUnix<U, &U::IssueAt>, &EncodeUnix<U, &U::IssueAt>},
  };
  return f;
}

}  // namespace codec

json::Value UnixTime::ToJSON() const { return json::Value(moment.unix_seconds); }

Result<UnixTime> UnixTime::FromJSON(const json::Value& value) {
  auto seconds = value.to_int64();
  if (!seconds) return Fail("expected an integer count of seconds, got " + std::string(json::KindName(value.kind())));
  // Nanos and offset are zero, so a claim of 0 reads as 1970-01-01T00:00:00Z.
  return UnixTime{Time::FromUnix(*seconds)};
}

namespace {

template <class Info>
Info DecodeInfo(std::string_view token) {
  auto payload = DecodeAccessToken(token);
  if (!payload) return Info{};
  auto doc = json::Parse(*payload);
  if (!doc || !doc->is_object()) return Info{};
  Info info;
  // DecodeRecord keeps decoding past a type error, so `info` may be partly filled. A failure
  // returns a fresh Info instead.
  if (!codec::DecodeRecord("", *doc, info)) return Info{};  // no partial result
  return info;
}

}  // namespace

Result<std::string> DecodeAccessToken(std::string_view token) {
  std::size_t first = token.find('.');
  // A token with no dot, or with only one, yields an empty payload as success. DecodeInfo then
  // goes on to parse that empty text.
  if (first == std::string_view::npos) return std::string();
  std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::string();  // fewer than three segments
  // Only the segment between the first two dots is decoded: "a.b.c" decodes "b" with
  // base64::kRawUrl.
  return base64::Decode(token.substr(first + 1, second - first - 1), base64::kRawUrl);
}

IAMTokenInfo NewIAMTokenInfo(std::string_view token) { return DecodeInfo<IAMTokenInfo>(token); }
UAATokenInfo NewUAATokenInfo(std::string_view token) { return DecodeInfo<UAATokenInfo>(token); }

}  // namespace pn::hostconfig
