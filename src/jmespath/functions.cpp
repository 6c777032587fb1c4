/*
 * Implements the built-in query functions and the checks run before each one. A function-local
 * static table maps every name to the type flags of its parameters, a variadic flag and an
 * implementation. FindFunction looks a name up in that table. Call checks the argument count and
 * each argument's type against the flags before running the implementation, so the implementations
 * read arguments without checking their kinds again. Functions that take an expression reference
 * get it as a Node pointer and evaluate it through the Evaluator passed in by the caller.
 */
#include "jmespath/functions.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "base/json/write.h"
#include "jmespath/errors.h"
#include "jmespath/values.h"

namespace pn::jmespath {
namespace {

using json::Value;
using Args = std::vector<Arg>;

// Builds the readable list of accepted types used in type errors, in the order of kNames. For
// example, kArray | kString gives "string or array", because string comes before array in that
// list.
std::string TypesText(unsigned types) {
  static constexpr std::pair<unsigned, std::string_view> kNames[] = {{kNumber, "number"},
                                                                     {kString, "string"},
                                                                     {kBoolean, "boolean"},
                                                                     {kArray, "array"},
                                                                     {kObject, "object"},
                                                                     {kNull, "null"},
                                                                     {kExpref, "expression (&...)"},
                                                                     {kArrayNumber, "array of numbers"},
                                                                     {kArrayString, "array of strings"}};
  // Any set holding all six plain kinds reads "any value", even when kExpref is also set.
  if ((types & kAny) == kAny) return "any value";
  std::string out;
  for (auto [flag, name] : kNames) {
    if (!(types & flag)) continue;
    if (!out.empty()) out += " or ";
    out += name;
  }
  return out;
}

// Gives the one flag that matches the value's kind; if the switch returns nothing, the result
// falls back to kNull.
unsigned FlagOf(const Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return kNull;
    case json::Kind::Bool: return kBoolean;
    case json::Kind::Number: return kNumber;
    case json::Kind::String: return kString;
    case json::Kind::Array: return kArray;
    case json::Kind::Object: return kObject;
  }
  return kNull;
}

bool AllOfKind(const Value& array, json::Kind kind) {
  return std::ranges::all_of(array.items(), [&](const Value& v) { return v.kind() == kind; });
}

// An expression reference matches only kExpref. A value matches its own kind's flag or, if it is
// an array, a typed-array flag when every element has that kind. [1,"a"] fails kArrayNumber, but
// an empty array passes both typed-array flags because all_of is true on an empty range.
bool Accepts(unsigned types, const Arg& arg) {
  if (arg.expref) return types & kExpref;
  const Value& v = arg.value;
  if (types & FlagOf(v)) return true;
  if (!v.is_array()) return false;
  return ((types & kArrayNumber) && AllOfKind(v, json::Kind::Number)) ||
         ((types & kArrayString) && AllOfKind(v, json::Kind::String));
}

std::unexpected<Error> TypeFail(std::string_view function, std::string detail) {
  return QueryFail(ErrorKind::InvalidType, "invalid type: " + std::string(function) + "() " + detail);
}

// Number of code points of UTF-8 text: the bytes that do not continue a sequence.
std::size_t CodePoints(std::string_view s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so every other byte starts a code point. "é"
  // is 0xC3 0xA9 and counts as 1.
  return std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// --- numbers ---------------------------------------------------------------

Result<Value> Abs(const Args& a, const Evaluator&) {
  const Value& n = a[0].value;
  // Integers take an exact path. INT64_MIN is sent to the floating-point path because negating it
  // would overflow int64.
  if (auto i = n.to_int64(); i && *i != INT64_MIN) return Value(*i < 0 ? -*i : *i);
  return MakeNumber(std::fabs(NumberOf(n)));
}

// Sum of numbers, exact while every one is an integer and nothing overflows.
Result<Value> SumOf(const json::Array& items) {
  // The double sum is always kept. The exact int64 sum is used only while every element converts
  // to int64 and no addition overflows. [1,2,3] gives exact 6, while [1,2.5] turns integral off
  // and gives 3.5.
  std::int64_t exact = 0;
  bool integral = true;
  double sum = 0;
  for (const Value& v : items) {
    auto i = v.to_int64();
    // Once integral is false, the short-circuit stops any further conversion test or overflow
    // check.
    if (integral && (!i || __builtin_add_overflow(exact, *i, &exact))) integral = false;
    sum += NumberOf(v);
  }
  if (integral) return Value(exact);
  return MakeNumber(sum);
}

Result<Value> Sum(const Args& a, const Evaluator&) { return SumOf(a[0].value.items()); }

Result<Value> Avg(const Args& a, const Evaluator&) {
  const json::Array& items = a[0].value.items();
  // An empty array gives null instead of dividing by zero.
  if (items.empty()) return Value();
  double sum = 0;
  for (const Value& v : items) sum += NumberOf(v);
  return MakeNumber(sum / static_cast<double>(items.size()));
}

Result<Value> Ceil(const Args& a, const Evaluator&) {
  // A value that converts to int64 is already whole, so it is returned as it is and keeps its
  // integer form.
  if (a[0].value.to_int64()) return a[0].value;
  return MakeNumber(std::ceil(NumberOf(a[0].value)));
}

Result<Value> Floor(const Args& a, const Evaluator&) {
  if (a[0].value.to_int64()) return a[0].value;
  return MakeNumber(std::floor(NumberOf(a[0].value)));
}

// --- strings and collections -------------------------------------------------

Result<Value> Contains(const Args& a, const Evaluator&) {
  const Value& subject = a[0].value;
  const Value& search = a[1].value;
  // A string subject is searched as a substring, and a non-string search value simply gives false.
  // Array elements are compared with Equal instead.
  if (subject.is_string()) return Value(search.is_string() && subject.text().find(search.text()) != std::string::npos);
  return Value(std::ranges::any_of(subject.items(), [&](const Value& v) { return Equal(v, search); }));
}

Result<Value> StartsWith(const Args& a, const Evaluator&) {
  // Call has already checked that both arguments are strings.
  return Value(a[0].value.text().starts_with(a[1].value.text()));
}

Result<Value> EndsWith(const Args& a, const Evaluator&) {
  return Value(a[0].value.text().ends_with(a[1].value.text()));
}

// The separator goes before every element except the first, so [] gives "" and ["a"] gives "a".
Result<Value> Join(const Args& a, const Evaluator&) {
  std::string out;
  const json::Array& items = a[1].value.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += a[0].value.text();
    out += items[i].text();
  }
  return Value(std::move(out));
}

Result<Value> Length(const Args& a, const Evaluator&) {
  const Value& v = a[0].value;
  // Strings are measured in code points, not bytes. Any other value that passed the type check is
  // an object and counts its members.
  if (v.is_string()) return Value(static_cast<std::int64_t>(CodePoints(v.text())));
  if (v.is_array()) return Value(static_cast<std::int64_t>(v.items().size()));
  return Value(static_cast<std::int64_t>(Members(v).size()));
}

Result<Value> Reverse(const Args& a, const Evaluator&) {
  const Value& v = a[0].value;
  if (v.is_array()) return Value(json::Array(v.items().rbegin(), v.items().rend()));
  // Reverse the order of code points, keeping each one's bytes in order.
  const std::string& s = v.text();
  std::string out;
  out.reserve(s.size());
  std::size_t end = s.size();
  // Walks backwards: each step moves start back over continuation bytes to the lead byte, then
  // copies that code point whole. "aé" becomes "éa" with the two bytes of é kept in order.
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    out.append(s, start, end - start);
    end = start;
  }
  return Value(std::move(out));
}

Result<Value> Keys(const Args& a, const Evaluator&) {
  json::Array out;
  for (const json::Member* m : Members(a[0].value)) out.emplace_back(m->key);
  return Value(std::move(out));
}

Result<Value> Values(const Args& a, const Evaluator&) {
  json::Array out;
  for (const json::Member* m : Members(a[0].value)) out.push_back(m->value);
  return Value(std::move(out));
}

Result<Value> Merge(const Args& a, const Evaluator&) {
  // Starting from an empty object means the result is always an object. Each argument's members
  // are set into it in argument order.
  Value out = Value::EmptyObject();
  for (const Arg& arg : a)
    for (const json::Member* m : Members(arg.value)) out.set(m->key, m->value);
  return out;
}

Result<Value> NotNull(const Args& a, const Evaluator&) {
  // Returns the first argument that is not null, or null when all of them are.
  for (const Arg& arg : a)
    if (!arg.value.is_null()) return arg.value;
  return Value();
}

// --- ordering ----------------------------------------------------------------

// Numbers and strings can be ordered; a mix of the two, or anything else, cannot.
bool Sortable(const json::Array& keys) {
  // An empty array counts as sortable, so sort, max and min of [] go on to their own empty-input
  // handling.
  if (keys.empty()) return true;
  json::Kind kind = keys[0].kind();
  if (kind != json::Kind::Number && kind != json::Kind::String) return false;
  return std::ranges::all_of(keys, [&](const Value& v) { return v.kind() == kind; });
}

Result<Value> Sort(const Args& a, const Evaluator&) {
  json::Array items = a[0].value.items();
  // Works on a copy of the elements, so the input value is not reordered.
  if (!Sortable(items)) return TypeFail("sort", "expects an array of numbers or of strings");
  // A stable sort keeps equal elements in their input order.
  std::ranges::stable_sort(items, [](const Value& x, const Value& y) { return CompareSortable(x, y) < 0; });
  return Value(std::move(items));
}

// The element with the greatest (sign 1) or least (sign -1) value.
Result<Value> Extreme(std::string_view name, const json::Array& items, int sign) {
  // Multiplying by sign lets one loop find either the maximum or the minimum. The strict > keeps
  // the first of equal extremes, so max of [3,5,5] returns the 5 at index 1.
  if (!Sortable(items)) return TypeFail(name, "expects an array of numbers or of strings");
  if (items.empty()) return Value();
  const Value* best = &items[0];
  for (const Value& v : items)
    if (CompareSortable(v, *best) * sign > 0) best = &v;
  return *best;
}

Result<Value> Max(const Args& a, const Evaluator&) { return Extreme("max", a[0].value.items(), 1); }
Result<Value> Min(const Args& a, const Evaluator&) { return Extreme("min", a[0].value.items(), -1); }

// Applies the expression to every element; the results must be sortable.
Result<json::Array> SortKeys(std::string_view name, const Args& a, const Evaluator& eval) {
  json::Array keys;
  for (const Value& v : a[0].value.items()) {
    // Each element is evaluated with the referenced expression, and the first evaluation error is
    // returned at once.
    PN_TRY(Value key, eval(*a[1].expref, v));
    keys.push_back(std::move(key));
  }
  // Keys that mix numbers and strings, or include any other kind, give a type error naming the
  // calling function.
  if (!Sortable(keys)) return TypeFail(name, "expects the expression to give all numbers or all strings");
  return keys;
}

Result<Value> SortBy(const Args& a, const Evaluator& eval) {
  PN_TRY(json::Array keys, SortKeys("sort_by", a, eval));
  // Sorts positions by their keys and then gathers the elements in that order, so each element
  // stays paired with its own key. Equal keys keep their input order.
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, [&](std::size_t x, std::size_t y) { return CompareSortable(keys[x], keys[y]) < 0; });
  json::Array out;
  for (std::size_t i : order) out.push_back(a[0].value.items()[i]);
  return Value(std::move(out));
}

Result<Value> ExtremeBy(std::string_view name, const Args& a, const Evaluator& eval, int sign) {
  PN_TRY(json::Array keys, SortKeys(name, a, eval));
  // An empty array gives null. The loop below then starts at 1 because index 0 is the first
  // candidate, and ties keep the earlier element.
  if (keys.empty()) return Value();
  std::size_t best = 0;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (CompareSortable(keys[i], keys[best]) * sign > 0) best = i;
  return a[0].value.items()[best];
}

Result<Value> MaxBy(const Args& a, const Evaluator& eval) { return ExtremeBy("max_by", a, eval, 1); }
Result<Value> MinBy(const Args& a, const Evaluator& eval) { return ExtremeBy("min_by", a, eval, -1); }

// The expression comes first and the array second, the reverse of sort_by. Null results are kept,
// unlike in projections.
Result<Value> Map(const Args& a, const Evaluator& eval) {
  json::Array out;
  for (const Value& v : a[1].value.items()) {
    PN_TRY(Value mapped, eval(*a[0].expref, v));
    out.push_back(std::move(mapped));
  }
  return Value(std::move(out));
}

// --- conversions -------------------------------------------------------------

Result<Value> ToArray(const Args& a, const Evaluator&) {
  if (a[0].value.is_array()) return a[0].value;
  // Any value that is not an array, null included, is wrapped in a one-element array.
  return Value(json::Array{a[0].value});
}

Result<Value> ToString(const Args& a, const Evaluator&) {
  if (a[0].value.is_string()) return a[0].value;
  // A value that is not a string is written as JSON text with an empty indent and no HTML
  // escaping. A string is returned unchanged, not quoted.
  return Value(json::Write(a[0].value, {.indent = "", .escape_html = false}));
}

// Whether `s` is a number in JSON notation: -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?
bool IsJsonNumber(std::string_view s) {
  // Tracing "-0.5e3": the minus is skipped, then the single 0, then ".5", then "e3", so i reaches
  // the end and the result is true. "01" stops after the 0 with text left over and gives false,
  // and "1." fails because no digit follows the dot.
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  // The comma expression moves past the dot before counting the fraction digits that must follow
  // it.
  if (i < s.size() && s[i] == '.' && (++i, digits() == 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

Result<Value> ToNumber(const Args& a, const Evaluator&) {
  const Value& v = a[0].value;
  if (v.is_number()) return v;
  // A numeric string keeps its exact text through NumberText. Strings that are not JSON numbers,
  // and all other kinds, give null rather than an error.
  if (v.is_string() && IsJsonNumber(v.text())) return Value::NumberText(v.text());
  return Value();
}

Result<Value> Type(const Args& a, const Evaluator&) { return Value(TypeName(a[0].value)); }

const std::vector<Function>& Table() {
  // Built once, on the first call. A true variadic flag means the last parameter may repeat, and
  // names are compared exactly.
  static const std::vector<Function> table = {
      {"abs", {kNumber}, false, Abs},
      {"avg", {kArrayNumber}, false, Avg},
      {"ceil", {kNumber}, false, Ceil},
      {"contains", {kArray | kString, kAny}, false, Contains},
      {"ends_with", {kString, kString}, false, EndsWith},
      {"floor", {kNumber}, false, Floor},
      {"join", {kString, kArrayString}, false, Join},
      {"keys", {kObject}, false, Keys},
      {"length", {kString | kArray | kObject}, false, Length},
      {"map", {kExpref, kArray}, false, Map},
      {"max", {kArrayNumber | kArrayString}, false, Max},
      {"max_by", {kArray, kExpref}, false, MaxBy},
      {"merge", {kObject}, true, Merge},
      {"min", {kArrayNumber | kArrayString}, false, Min},
      {"min_by", {kArray, kExpref}, false, MinBy},
      {"not_null", {kAny}, true, NotNull},
      {"reverse", {kString | kArray}, false, Reverse},
      {"sort", {kArrayNumber | kArrayString}, false, Sort},
      {"sort_by", {kArray, kExpref}, false, SortBy},
      {"starts_with", {kString, kString}, false, StartsWith},
      {"sum", {kArrayNumber}, false, Sum},
      {"to_array", {kAny}, false, ToArray},
      {"to_number", {kAny}, false, ToNumber},
      {"to_string", {kAny}, false, ToString},
      {"type", {kAny}, false, Type},
      {"values", {kObject}, false, Values},
  };
  return table;
}

}  // namespace

// A linear search of the table that returns nullptr for an unknown name.
const Function* FindFunction(std::string_view name) {
  for (const Function& f : Table())
    if (f.name == name) return &f;
  return nullptr;
}

Status CheckArity(const Function& f, std::size_t count) {
  std::size_t want = f.params.size();
  // A variadic function needs at least as many arguments as it has parameters. With merge and no
  // arguments, the message reads "merge() takes at least 1 argument, got 0".
  if (count == want || (f.variadic && count > want)) return {};
  std::string expected = (f.variadic ? "at least " : "") + std::to_string(want);
  return QueryFail(ErrorKind::InvalidArity, "invalid arity: " + std::string(f.name) + "() takes " + expected +
                                                " argument" + (want == 1 ? "" : "s") + ", got " +
                                                std::to_string(count));
}

Result<Value> Call(const Function& f, const std::vector<Arg>& args, const Evaluator& eval) {
  PN_CHECK(CheckArity(f, args.size()));
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Arguments past the last parameter, which variadic functions allow, are checked against the
    // last parameter's flags.
    unsigned types = f.params[std::min(i, f.params.size() - 1)];
    if (Accepts(types, args[i])) continue;
    // An expression reference carries no meaningful value, so it is named as an expression rather
    // than by its value's type.
    std::string got = args[i].expref ? "an expression (&...)" : std::string(TypeName(args[i].value));
    return TypeFail(f.name,
                    "expects argument " + std::to_string(i + 1) + " to be " + TypesText(types) + ", got " + got);
  }
  return f.impl(args, eval);
}

}  // namespace pn::jmespath
