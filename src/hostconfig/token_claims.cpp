#include "hostconfig/token_claims.h"

#include <array>

#include "base/json/parse.h"
#include "hostconfig/record_codec.h"

namespace pn::hostconfig {
namespace {

// Decodes a claim read as UnixTime into a Time member.
template <class R, Time R::*M>
Status DecodeUnix(std::string_view, const json::Value& v, R& r) {
  PN_TRY(UnixTime t, UnixTime::FromJSON(v));
  r.*M = t.moment;
  return {};
}

template <class R, Time R::*M>
std::optional<json::Value> EncodeUnix(const R& r) {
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
  return UnixTime{Time::FromUnix(*seconds)};
}

namespace {

constexpr std::string_view kStd = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

template <class Info>
Info DecodeInfo(std::string_view token) {
  auto payload = DecodeAccessToken(token);
  if (!payload) return Info{};
  auto doc = json::Parse(*payload);
  if (!doc || !doc->is_object()) return Info{};
  Info info;
  if (!codec::DecodeRecord("", *doc, info)) return Info{};  // no partial result
  return info;
}

}  // namespace

Result<std::string> Base64Decode(std::string_view text, bool url_safe, bool padded) {
  const std::string_view alphabet = url_safe ? kUrl : kStd;
  std::array<int, 256> index;
  index.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    index[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  std::size_t pad = 0;
  if (padded) {
    if (text.size() % 4 != 0) return Fail("illegal base64 data: bad length");
    while (pad < 2 && !text.empty() && text.back() == '=') {
      text.remove_suffix(1);
      ++pad;
    }
  }
  if (text.size() % 4 == 1) return Fail("illegal base64 data: bad length");
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int v = index[static_cast<unsigned char>(text[i])];
    if (v < 0) return Fail("illegal base64 data at input byte " + std::to_string(i));
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::string Base64Encode(std::string_view bytes, bool url_safe, bool padded) {
  const std::string_view alphabet = url_safe ? kUrl : kStd;
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(n >> s) & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (padded) out.append(rest == 1 ? 2 : 1, '=');
  }
  return out;
}

Result<std::string> DecodeAccessToken(std::string_view token) {
  std::size_t first = token.find('.');
  if (first == std::string_view::npos) return std::string();
  std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::string();  // fewer than three segments
  return Base64Decode(token.substr(first + 1, second - first - 1), /*url_safe=*/true, /*padded=*/false);
}

IAMTokenInfo NewIAMTokenInfo(std::string_view token) { return DecodeInfo<IAMTokenInfo>(token); }
UAATokenInfo NewUAATokenInfo(std::string_view token) { return DecodeInfo<UAATokenInfo>(token); }

}  // namespace pn::hostconfig
