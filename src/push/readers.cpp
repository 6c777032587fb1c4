#include "push/readers.h"

#include <type_traits>
#include <utility>

#include "core/unmarshal.h"

namespace pn::pushservicev1 {
namespace {

// The one reader behind all of them, driven by the record's field list.
template <Described R>
Status ReadRecord(const core::RawMap& raw, std::optional<R>* result) {
  R record;
  Status status;
  ForEachField<R>([&](const auto& field) {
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

}  // namespace

#define PN_PUSH_READER(Record) \
  Status Unmarshal##Record(const core::RawMap& raw, std::optional<Record>* result) { return ReadRecord(raw, result); }
PN_PUSH_RECORDS(PN_PUSH_READER)
#undef PN_PUSH_READER

}  // namespace pn::pushservicev1
