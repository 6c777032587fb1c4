// TOML through toml++. Dates and times become texts in TOML's own form.
#include <toml++/toml.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kvstore/formats.h"

namespace pn::kvstore {
namespace {

json::Value Convert(const toml::node& node);

json::Value Float(double d) {
  // JSON has no NaN or infinities, so these become texts.
  if (std::isnan(d)) return json::Value("NaN");
  if (std::isinf(d)) return json::Value(d > 0 ? "+Inf" : "-Inf");
  return json::Value(d);
}

template <class T>
std::string Text(const T& value) {
  // Formats with the type's stream operator, which for toml++ dates and times gives TOML's own
  // notation.
  std::ostringstream out;
  out << value;
  return out.str();
}

json::Value Convert(const toml::node& node) {
  if (const auto* table = node.as_table()) {
    json::Value object = json::Value::EmptyObject();
    for (const auto& [key, value] : *table) object.set(key.str(), Convert(value));
    return object;
  }
  if (const auto* array = node.as_array()) {
    json::Array items;
    for (const auto& item : *array) items.push_back(Convert(item));
    return json::Value(std::move(items));
  }
  if (const auto* s = node.as_string()) return json::Value(s->get());
  // The explicit cast selects the 64-bit integer constructor of json::Value.
  if (const auto* i = node.as_integer()) return json::Value(static_cast<std::int64_t>(i->get()));
  if (const auto* f = node.as_floating_point()) return Float(f->get());
  if (const auto* b = node.as_boolean()) return json::Value(b->get());
  if (const auto* d = node.as_date()) return json::Value(Text(d->get()));
  if (const auto* t = node.as_time()) return json::Value(Text(t->get()));
  if (const auto* dt = node.as_date_time()) return json::Value(Text(dt->get()));
  // Any other node kind gives a default json::Value.
  return json::Value();
}

}  // namespace

Result<json::Value> ParseTomlConfig(std::string_view text) {
  try {
    // toml::parse reports bad input by throwing parse_error, whose source region gives the line
    // and column where the error starts. The root table always converts to an object.
    toml::table table = toml::parse(text);
    return Convert(table);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return Fail("toml: line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
                std::string(e.description()));
  }
}

}  // namespace pn::kvstore
