/*
 * Implements one generic reader and one unknown-member check for the push records, both driven by
 * the field list each record exposes through ForEachField and Fields. ReadRecord walks the fields
 * in order: nested records go through core::UnmarshalModel with ReadRecord of their own type, and
 * every other field goes through core::UnmarshalPrimitive. CheckMembers walks a JSON object's
 * members and descends into objects under record fields, building a dotted path as it goes.
 * PN_PUSH_RECORDS then stamps out one named reader and one RefuseUnknownMembers instantiation per
 * listed record.
 */
#include "push/readers.h"

#include <array>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/edit_distance.h"
#include "core/unmarshal.h"

namespace pn::pushservicev1 {
namespace {

// The one reader behind all of them, driven by the record's field list.
template <Described R>
Status ReadRecord(const core::RawMap& raw, std::optional<R>* result) {
  // Built locally and moved into *result only after every field has succeeded, so a failure leaves
  // *result as it was.
  R record;
  Status status;
  ForEachField<R>([&](const auto& field) {
    // ForEachField has no way to stop early, so once a field fails the remaining fields are
    // skipped here and the first error is the one returned.
    if (!status) return;
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (F::kind == FieldKind::Record) {
      status = core::UnmarshalModel(raw, field.key, &field.Of(record), ReadRecord<typename F::Value>);
    } else {
      status = core::UnmarshalPrimitive(raw, field.key, &field.Of(record));
    }
  });
  if (!status) return status;
  *result = std::move(record);
  return {};
}

template <Described R>
constexpr auto Keys() {
  // Collects the field keys in field order into a fixed-size array, so a record with three fields
  // gives an array of three views. Because it is constexpr, CheckMembers can keep it as a static.
  return std::apply([](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; },
                    R::Fields());
}

template <Described R>
Status CheckMembers(const json::Value& object, const std::string& prefix) {
  static constexpr auto kKeys = Keys<R>();
  for (const json::Member& member : object.members()) {
    bool known = false;
    Status status;
    ForEachField<R>([&](const auto& field) {
      // The match is exact, letter case included. The first field whose key matches claims the
      // member, and later fields are skipped.
      if (known || field.key != member.key) return;
      known = true;
      using F = std::remove_cvref_t<decltype(field)>;
      // Only an object found under a record field is descended into, with the prefix extended. For
      // example, member "badgee" inside "apns" is reported as "apns.badgee". A non-object there
      // passes and is left for the reader to refuse.
      if constexpr (F::kind == FieldKind::Record)
        if (member.value.is_object()) status = CheckMembers<typename F::Value>(member.value, prefix + member.key + ".");
    });
    if (!status) return status;
    // Nearest gives a key within two edits or an empty view. When it is empty, UnknownMemberError
    // lists every key of this record instead.
    if (!known)
      return Fail(UnknownMemberError(prefix + member.key, std::string(Nearest(member.key, kKeys, 2)),
                                     std::vector<std::string>(kKeys.begin(), kKeys.end())));
  }
  return {};
}

}  // namespace

std::string JoinedMembers(const std::vector<std::string>& members) {
  std::string out;
  // The separator goes only between items: {"a","b"} gives "a, b", and an empty list gives "".
  for (const std::string& m : members) out += (out.empty() ? "" : ", ") + m;
  return out;
}

Error UnknownMemberError(std::string path, std::string suggestion, std::vector<std::string> valid) {
  std::string text = "unknown member \"" + path + "\"";
  // A suggestion takes precedence, so the valid list appears in the text only when there is no
  // suggestion, although the detail always carries it.
  if (!suggestion.empty()) {
    text += " (did you mean \"" + suggestion + "\"?)";
  } else if (!valid.empty()) {
    text += " (valid members: " + JoinedMembers(valid) + ")";
  }
  UnknownMember detail;
  detail.path = std::move(path);
  detail.suggestion = std::move(suggestion);
  detail.valid = std::move(valid);
  return Error::With(std::move(text), std::move(detail));
}

template <Described R>
Status RefuseUnknownMembers(const json::Value& document) {
  // A document that is not an object passes here unchecked.
  if (!document.is_object()) return {};
  return CheckMembers<R>(document, "");
}

// The template is defined only in this file, so each record needs an explicit instantiation for
// callers in other files to link.
#define PN_PUSH_REFUSER(Record) template Status RefuseUnknownMembers<Record>(const json::Value&);
PN_PUSH_RECORDS(PN_PUSH_REFUSER)
#undef PN_PUSH_REFUSER

#define PN_PUSH_READER(Record) \
  Status Unmarshal##Record(const core::RawMap& raw, std::optional<Record>* result) { return ReadRecord(raw, result); }
PN_PUSH_RECORDS(PN_PUSH_READER)
#undef PN_PUSH_READER

}  // namespace pn::pushservicev1
