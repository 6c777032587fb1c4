/*
 * Defines small nested records and their decoders for testing the unmarshal helpers. Inner holds
 * optional scalars and a raw JSON payload. Mid nests an Inner, a string list and a flag, and Outer
 * nests Mid and Inner in a list, a map and a map of lists. Each decoder fills a local object one
 * field at a time through UnmarshalPrimitive or UnmarshalModel, then moves it into *result.
 * UnmarshalShape always builds a Circle and stores it through a Shape pointer.
 */
#pragma once
// Small model records shaped like the push models, for decoding tests.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/unmarshal.h"

namespace pn::core::testmodels {

struct Inner {
  static constexpr std::string_view kTypeName = "testv1.Inner";
  std::optional<std::int64_t> Badge;
  std::optional<std::string> Sound;
  // Kept as an untyped JSON value rather than decoded into a record.
  std::optional<json::Value> Payload;
};

struct Mid {
  static constexpr std::string_view kTypeName = "testv1.Mid";
  std::optional<Inner> Apns;
  std::optional<std::vector<std::string>> Tags;
  std::optional<bool> Sync;
};

struct Outer {
  static constexpr std::string_view kTypeName = "testv1.Outer";
  std::optional<Mid> Settings;
  std::optional<std::vector<Inner>> Items;
  std::optional<std::map<std::string, Inner>> ByName;
  std::optional<std::map<std::string, std::vector<Inner>>> Groups;
};

// An abstract model filled through a base-class slot.
struct Shape {
  static constexpr std::string_view kTypeName = "testv1.Shape";
  virtual ~Shape() = default;
  // Pure virtual, so a Shape slot can only hold a derived object such as Circle.
  virtual std::string Kind() const = 0;
};
struct Circle : Shape {
  std::optional<std::int64_t> Radius;
  std::string Kind() const override { return "circle"; }
};

// Reads the keys "badge", "sound" and "payload" from raw. *result is set only after all three
// field steps.
inline Status UnmarshalInner(const RawMap& raw, std::optional<Inner>* result) {
  Inner obj;
  PN_CHECK(UnmarshalPrimitive(raw, "badge", &obj.Badge));
  PN_CHECK(UnmarshalPrimitive(raw, "sound", &obj.Sound));
  PN_CHECK(UnmarshalPrimitive(raw, "payload", &obj.Payload));
  *result = std::move(obj);
  return {};
}

inline Status UnmarshalMid(const RawMap& raw, std::optional<Mid>* result) {
  Mid obj;
  // Nested records go through UnmarshalModel with the decoder of the inner type; scalars and lists
  // of scalars go through UnmarshalPrimitive.
  PN_CHECK(UnmarshalModel(raw, "apns", &obj.Apns, UnmarshalInner));
  PN_CHECK(UnmarshalPrimitive(raw, "tags", &obj.Tags));
  PN_CHECK(UnmarshalPrimitive(raw, "sync", &obj.Sync));
  *result = std::move(obj);
  return {};
}

inline Status UnmarshalOuter(const RawMap& raw, std::optional<Outer>* result) {
  Outer obj;
  PN_CHECK(UnmarshalModel(raw, "settings", &obj.Settings, UnmarshalMid));
  // The single UnmarshalInner decoder serves the list, the map and the map-of-lists slots alike.
  PN_CHECK(UnmarshalModel(raw, "items", &obj.Items, UnmarshalInner));
  PN_CHECK(UnmarshalModel(raw, "byName", &obj.ByName, UnmarshalInner));
  PN_CHECK(UnmarshalModel(raw, "groups", &obj.Groups, UnmarshalInner));
  *result = std::move(obj);
  return {};
}

inline Status UnmarshalShape(const RawMap& raw, std::shared_ptr<Shape>* result) {
  // The result is always a Circle, whatever raw holds, and only "radius" is read.
  auto circle = std::make_shared<Circle>();
  PN_CHECK(UnmarshalPrimitive(raw, "radius", &circle->Radius));
  *result = std::move(circle);
  return {};
}

}  // namespace pn::core::testmodels
