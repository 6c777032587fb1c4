#pragma once
// Model decoding: typed, nullable model records from raw member maps.
//
// A model reader (ModelUnmarshaller) for record T has the signature
//   Status UnmarshalT(const RawMap& raw, std::optional<T>* result);
// It builds a fresh T with every field absent, reads the members it knows
// with UnmarshalPrimitive / UnmarshalModel (passing the member's JSON key),
// returns the first error unchanged leaving *result untouched, and on
// success stores the record in *result. A null map yields a record whose
// fields are all absent. A reader for an abstract slot takes
// std::shared_ptr<Base>* or std::unique_ptr<Base>* instead.
//
// Every model type names itself for error texts:
//   static constexpr std::string_view kTypeName = "pushservicev1.Message";
//
// Target shapes of UnmarshalModel (Slot is std::optional<T>, or a smart
// pointer to an abstract model type):
//   single model          Slot
//   list of models        std::optional<std::vector<E>>   (or std::vector<E>)
//   map of models         std::optional<std::map<std::string, E>>
//   map of model lists    std::optional<std::map<std::string, std::vector<E>>>
// where E is T (or the smart pointer itself for abstract elements).
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "core/raw.h"

namespace pn::core {

// The type of a model reader for record T (see above).
template <class T>
using ModelUnmarshaller = Status (*)(const RawMap& raw, std::optional<T>* result);

// ---- Primitive members ------------------------------------------------------

// Decodes member `propertyName` of `raw` into a nullable field. An absent
// member leaves the field as it was; JSON null makes it absent. Integer
// fields accept only integral numbers within 64 bits (no fraction, no
// exponent); lists accept only arrays of strings; json::Value accepts any.
Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<std::string>* result);
Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<std::int64_t>* result);
Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<bool>* result);
Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<double>* result);
Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName,
                          std::optional<std::vector<std::string>>* result);
Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<json::Value>* result);

// ---- Input of UnmarshalModel: a raw member map or a raw list ---------------

class RawInput {
 public:
  RawInput(const RawMap& map) : map_(&map) {}
  RawInput(const RawList& list) : list_(&list) {}
  const RawMap* map() const { return map_; }
  const RawList* list() const { return list_; }

 private:
  const RawMap* map_ = nullptr;
  const RawList* list_ = nullptr;
};

namespace unmarshal_detail {

// Display names of the two input shapes in "expected 'rawInput' ..." texts.
inline constexpr std::string_view kRawMapName = "raw member map (JSON object)";
inline constexpr std::string_view kRawListName = "raw list (JSON array)";

template <class T>
concept NamedModel = requires {
  { T::kTypeName } -> std::convertible_to<std::string_view>;
};

template <class T>
struct SlotTraits {
  static constexpr bool kSupported = false;
};
template <NamedModel T>
struct SlotTraits<std::optional<T>> {
  static constexpr bool kSupported = true;
  using Element = T;  // what a list or map stores
  static std::string_view Name() { return T::kTypeName; }
  static Element Take(std::optional<T>& slot) { return slot ? std::move(*slot) : T{}; }
};
template <NamedModel T>
struct SlotTraits<std::shared_ptr<T>> {
  static constexpr bool kSupported = true;
  using Element = std::shared_ptr<T>;
  static std::string_view Name() { return T::kTypeName; }
  static Element Take(std::shared_ptr<T>& slot) { return std::move(slot); }
};
template <NamedModel T>
struct SlotTraits<std::unique_ptr<T>> {
  static constexpr bool kSupported = true;
  using Element = std::unique_ptr<T>;
  static std::string_view Name() { return T::kTypeName; }
  static Element Take(std::unique_ptr<T>& slot) { return std::move(slot); }
};

// The slot a reader fills for one element E of a list or map.
template <class E>
struct ElementSlot {
  using type = std::optional<E>;
};
template <class T>
struct ElementSlot<std::shared_ptr<T>> {
  using type = std::shared_ptr<T>;
};
template <class T>
struct ElementSlot<std::unique_ptr<T>> {
  using type = std::unique_ptr<T>;
};
template <class E>
using ElementSlotT = typename ElementSlot<E>::type;

template <class Slot, class Reader>
concept ReaderFor = SlotTraits<Slot>::kSupported && requires(Reader reader, const RawMap& raw, Slot* slot) {
  { reader(raw, slot) } -> std::convertible_to<Status>;
};

// "error unmarshalling%s %s: %s".
Error Wrap(std::string_view propertyName, std::string_view typeName, const Error& cause);
Error Wrap(std::string_view propertyName, std::string_view typeName, std::string_view cause);

// getUnmarshalInputSource: found/not found and the source map. Not found
// when the member is absent or null.
struct Source {
  bool found = false;
  RawMap map;
};
Result<Source> InputSource(const RawInput& raw, std::string_view propertyName);

// The raw list to decode for a list target; nullopt when the named member
// is absent or null. Errors are already wrapped with `typeName`.
Result<std::optional<RawList>> ListSource(const RawInput& raw, std::string_view propertyName,
                                          std::string_view typeName);

template <class E>
std::string ListName() {
  return "[]" + std::string(SlotTraits<ElementSlotT<E>>::Name());
}

// Decodes `list` into `out` element by element; errors wrapped with `name`.
template <class E, class Reader>
Status DecodeList(const RawList& list, std::vector<E>& out, std::string_view propertyName, const std::string& name,
                  Reader& reader) {
  using Slot = ElementSlotT<E>;
  for (const json::Value& element : list.items()) {
    auto map = RawMap::Of(element);
    if (!map) return Fail(Wrap(propertyName, name, map.error()));
    Slot slot{};
    if (Status s = reader(*map, &slot); !s) return Fail(Wrap(propertyName, name, s.error()));
    out.push_back(SlotTraits<Slot>::Take(slot));
  }
  return {};
}

template <class E, class Reader>
Status UnmarshalSlice(const RawInput& raw, std::string_view propertyName, std::vector<E>& target, bool& present,
                      Reader& reader) {
  const std::string name = ListName<E>();
  PN_TRY(std::optional<RawList> list, ListSource(raw, propertyName, name));
  if (!list) return {};
  target.clear();
  target.reserve(list->size());
  present = true;
  return DecodeList(*list, target, propertyName, name, reader);
}

template <class E, class Reader>
Status UnmarshalMap(const RawInput& raw, std::string_view propertyName, std::optional<std::map<std::string, E>>* result,
                    Reader& reader) {
  using Slot = ElementSlotT<E>;
  const std::string name = "map[string]" + std::string(SlotTraits<Slot>::Name());
  auto source = InputSource(raw, propertyName);
  if (!source) return Fail(Wrap(propertyName, name, source.error()));
  if (!source->found) return {};
  result->emplace();
  for (const json::Member& member : source->map.members()) {
    auto map = RawMap::Of(member.value);
    if (!map) return Fail(Wrap(propertyName, name, map.error()));
    Slot slot{};
    if (Status s = reader(*map, &slot); !s) return Fail(Wrap(propertyName, name, s.error()));
    (**result)[member.key] = SlotTraits<Slot>::Take(slot);
  }
  return {};
}

template <class E, class Reader>
Status UnmarshalSliceMap(const RawInput& raw, std::string_view propertyName,
                         std::optional<std::map<std::string, std::vector<E>>>* result, Reader& reader) {
  const std::string name = "map[string]" + ListName<E>();
  auto source = InputSource(raw, propertyName);
  if (!source) return Fail(Wrap(propertyName, name, source.error()));
  if (!source->found) return {};
  result->emplace();
  for (const json::Member& member : source->map.members()) {
    if (member.value.is_null()) continue;
    auto list = RawList::Of(member.value);
    if (!list) return Fail(Wrap(propertyName, name, list.error()));
    std::vector<E> entries;
    entries.reserve(list->size());
    if (Status s = DecodeList(*list, entries, "", ListName<E>(), reader); !s)
      return Fail(Wrap(propertyName, name, s.error()));
    (**result)[member.key] = std::move(entries);
  }
  return {};
}

}  // namespace unmarshal_detail

// ---- UnmarshalModel ----------------------------------------------------------
// An empty propertyName decodes `raw` itself; otherwise member propertyName.

// Single model.
template <class Slot, class Reader>
requires unmarshal_detail::ReaderFor<Slot, Reader> Status UnmarshalModel(const RawInput& raw,
                                                                         std::string_view propertyName, Slot* result,
                                                                         Reader&& reader) {
  using Traits = unmarshal_detail::SlotTraits<Slot>;
  auto source = unmarshal_detail::InputSource(raw, propertyName);
  if (!source) return Fail(unmarshal_detail::Wrap(propertyName, Traits::Name(), source.error()));
  *result = Slot{};
  if (!source->found || source->map.is_null()) return {};
  if (Status s = reader(source->map, result); !s)
    return Fail(unmarshal_detail::Wrap(propertyName, Traits::Name(), s.error()));
  return {};
}

// Nullable list of models: absent or null members leave it untouched.
template <class E, class Reader>
requires unmarshal_detail::ReaderFor<unmarshal_detail::ElementSlotT<E>, Reader> Status UnmarshalModel(
    const RawInput& raw, std::string_view propertyName, std::optional<std::vector<E>>* result, Reader&& reader) {
  std::vector<E> items;
  bool present = false;
  Status s = unmarshal_detail::UnmarshalSlice(raw, propertyName, items, present, reader);
  // Elements decoded before a failure stay in the target.
  if (present) *result = std::move(items);
  return s;
}

// Plain list of models (always present): cleared and refilled when found.
template <class E, class Reader>
requires unmarshal_detail::ReaderFor<unmarshal_detail::ElementSlotT<E>, Reader> Status
UnmarshalModel(const RawInput& raw, std::string_view propertyName, std::vector<E>* result, Reader&& reader) {
  bool present = false;
  return unmarshal_detail::UnmarshalSlice(raw, propertyName, *result, present, reader);
}

// Map of models: a null entry yields a model with every field absent.
template <class E, class Reader>
requires unmarshal_detail::ReaderFor<unmarshal_detail::ElementSlotT<E>, Reader> Status
UnmarshalModel(const RawInput& raw, std::string_view propertyName, std::optional<std::map<std::string, E>>* result,
               Reader&& reader) {
  return unmarshal_detail::UnmarshalMap(raw, propertyName, result, reader);
}

// Map of model lists: a null entry is skipped.
template <class E, class Reader>
requires unmarshal_detail::ReaderFor<unmarshal_detail::ElementSlotT<E>, Reader> Status
UnmarshalModel(const RawInput& raw, std::string_view propertyName,
               std::optional<std::map<std::string, std::vector<E>>>* result, Reader&& reader) {
  return unmarshal_detail::UnmarshalSliceMap(raw, propertyName, result, reader);
}

// Decodes a whole parsed document (an object, or null) as one model.
template <class Slot, class Reader>
requires unmarshal_detail::ReaderFor<Slot, Reader> Status UnmarshalModelFromValue(const json::Value& document,
                                                                                  Slot* result, Reader&& reader) {
  auto map = RawMap::Of(document);
  if (!map) return Fail(unmarshal_detail::Wrap("", unmarshal_detail::SlotTraits<Slot>::Name(), map.error()));
  return UnmarshalModel(*map, "", result, reader);
}

}  // namespace pn::core
