/*
 * Turns a JSON list of fault rules into Fault records and keeps them in a mutex-guarded table.
 * ParseFaults fails the whole list on the first bad rule. Replace swaps in the new list, so every
 * rule starts with a match count of zero. Take walks the rules in order, counts each match in the
 * stored rule and returns a copy of the first one that is due to act.
 */
#include "faults.h"

#include <strings.h>

#include "base/json/write.h"

namespace pn::sandbox {
namespace {

// An absent key leaves the default in place; a present one must be an integer from min to 1000000.
// Since "times" has the minimum 0, the unlimited -1 stays only while the key is absent, and
// "times": 0 never acts.
Status ReadInt(const json::Value& rule, std::string_view key, int& out, int min) {
  const json::Value* v = rule.find(key);
  if (!v) return {};
  auto n = v->to_int64();
  if (!n || *n < min || *n > 1000000) return Fail("fault: \"" + std::string(key) + "\" must be a small integer");
  out = static_cast<int>(*n);
  return {};
}

Status ReadText(const json::Value& rule, std::string_view key, std::string& out) {
  const json::Value* v = rule.find(key);
  if (!v) return {};
  if (!v->is_string()) return Fail("fault: \"" + std::string(key) + "\" must be a text");
  out = v->text();
  return {};
}

Status ReadBool(const json::Value& rule, std::string_view key, bool& out) {
  const json::Value* v = rule.find(key);
  if (!v) return {};
  if (!v->is_bool()) return Fail("fault: \"" + std::string(key) + "\" must be true or false");
  out = v->as_bool();
  return {};
}

Result<Fault> ParseRule(const json::Value& rule) {
  if (!rule.is_object()) return Fail("fault: every rule must be an object");
  Fault f;
  PN_CHECK(ReadText(rule, "method", f.method));
  PN_CHECK(ReadText(rule, "path", f.path));
  PN_CHECK(ReadText(rule, "host", f.host));
  PN_CHECK(ReadText(rule, "body_contains", f.body_contains));
  if (!f.path.empty() && f.path.back() == '*') {
    f.path.pop_back();
    f.path_prefix = true;
  }
  PN_CHECK(ReadInt(rule, "skip", f.skip, 0));
  PN_CHECK(ReadInt(rule, "times", f.times, 0));
  PN_CHECK(ReadInt(rule, "delay_ms", f.delay_ms, 0));
  // The minimum of 100 applies only when "status" is present; when it is absent, status stays 0
  // and passes the upper bound.
  PN_CHECK(ReadInt(rule, "status", f.status, 100));
  if (f.status > 599) return Fail("fault: \"status\" must lie between 100 and 599");
  PN_CHECK(ReadBool(rule, "drop", f.drop));
  PN_CHECK(ReadBool(rule, "on_expect", f.on_expect));
  if (const json::Value* v = rule.find("body")) f.body = v->is_string() ? v->text() : json::Write(*v);
  if (const json::Value* v = rule.find("content_type")) {
    if (!v->is_string()) return Fail("fault: \"content_type\" must be a text");
    f.content_type = v->text();
  }
  if (const json::Value* v = rule.find("retry_after")) {
    if (!v->is_string()) return Fail("fault: \"retry_after\" must be a text");
    f.retry_after = v->text();
  }
  return f;
}

bool Matches(const Fault& f, std::string_view method, std::string_view path, std::string_view host,
             std::string_view body) {
  // Empty rule fields match anything. The method is compared without regard to case and must have
  // the same length.
  if (!f.method.empty() &&
      (f.method.size() != method.size() || strncasecmp(f.method.data(), method.data(), method.size()) != 0))
    return false;
  if (!f.path.empty() && (f.path_prefix ? !path.starts_with(f.path) : path != f.path)) return false;
  if (!f.host.empty() && f.host != host) return false;
  return f.body_contains.empty() || body.find(f.body_contains) != std::string_view::npos;
}

}  // namespace

Result<std::vector<Fault>> ParseFaults(const json::Value& rules) {
  // A null value gives an empty list, which clears all rules when it is passed to Replace.
  if (rules.is_null()) return std::vector<Fault>{};
  if (!rules.is_array()) return Fail("fault: the rules must be a list");
  std::vector<Fault> out;
  for (const json::Value& rule : rules.items()) {
    PN_TRY(Fault f, ParseRule(rule));
    out.push_back(std::move(f));
  }
  return out;
}

void FaultTable::Replace(std::vector<Fault> faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
}

std::optional<Fault> FaultTable::Take(std::string_view method, std::string_view path, std::string_view host,
                                      std::string_view body, bool expecting) {
  std::lock_guard lock(mutex_);
  for (Fault& f : faults_) {
    // Rules for the expectation step and rules for full requests never answer each other's calls.
    if (f.on_expect != expecting || !Matches(f, method, path, host, body)) continue;
    int n = f.matched++;
    // The count rises on every match, skipped ones included. With skip 1 and times 2, match 0
    // passes, matches 1 and 2 act, and match 3 onward passes.
    if (n < f.skip || (f.times >= 0 && n >= f.skip + f.times)) continue;
    return f;
  }
  return std::nullopt;
}

}  // namespace pn::sandbox
