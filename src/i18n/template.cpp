#include "i18n/template.h"

#include <cctype>
#include <optional>
#include <vector>

namespace pn::i18n {
namespace {

struct Action {
  std::vector<std::string> fields;  // empty: "." itself
  bool comment = false;
};

bool IsIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}

// The inside of one {{ }} pair, or nullopt when it is not something we fill.
std::optional<Action> ParseAction(std::string_view body) {
  if (body.size() >= 2 && body[0] == '-' && std::isspace(static_cast<unsigned char>(body[1]))) body.remove_prefix(2);
  if (body.size() >= 2 && body.back() == '-' && std::isspace(static_cast<unsigned char>(body[body.size() - 2])))
    body.remove_suffix(2);
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.front()))) body.remove_prefix(1);
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) body.remove_suffix(1);
  Action action;
  if (body.starts_with("/*") && body.ends_with("*/") && body.size() >= 4) {
    action.comment = true;
    return action;
  }
  if (body == ".") return action;
  if (body.empty() || body[0] != '.') return std::nullopt;
  std::string_view rest = body.substr(1);
  while (true) {
    auto dot = rest.find('.');
    std::string_view field = rest.substr(0, dot);
    if (!IsIdentifier(field)) return std::nullopt;
    action.fields.emplace_back(field);
    if (dot == std::string_view::npos) return action;
    rest.remove_prefix(dot + 1);
  }
}

std::string PrintMap(const Args& args) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, value] : args) {
    if (!first) out += ' ';
    out += key + ":" + value.Text();
    first = false;
  }
  return out + "]";
}

}  // namespace

std::string FillTemplate(std::string_view tmpl, const Args& args) {
  // Parse everything first: a template with any bad action stays unchanged.
  std::vector<std::pair<std::string_view, std::optional<Action>>> pieces;
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    auto open = tmpl.find("{{", pos);
    if (open == std::string_view::npos) {
      pieces.emplace_back(tmpl.substr(pos), std::nullopt);
      break;
    }
    auto close = tmpl.find("}}", open + 2);
    if (close == std::string_view::npos) return std::string(tmpl);
    auto action = ParseAction(tmpl.substr(open + 2, close - open - 2));
    if (!action) return std::string(tmpl);
    pieces.emplace_back(tmpl.substr(pos, open - pos), std::nullopt);
    pieces.emplace_back(tmpl.substr(open, close + 2 - open), std::move(action));
    pos = close + 2;
  }
  std::string out;
  for (const auto& [text, action] : pieces) {
    if (!action) {
      out += text;
    } else if (action->comment) {
    } else if (action->fields.empty()) {
      out += PrintMap(args);
    } else if (action->fields.size() > 1) {
      // The values are plain texts and numbers: they have no fields.
      auto it = args.find(action->fields[0]);
      if (it == args.end()) {
        out += "<no value>";
        continue;
      }
      return "template: executing at <" + std::string(text.substr(2, text.size() - 4)) + ">: can't evaluate field " +
             action->fields[1];
    } else {
      auto it = args.find(action->fields[0]);
      out += it == args.end() ? "<no value>" : it->second.Text();
    }
  }
  return out;
}

}  // namespace pn::i18n
