/*
 * Fills a small placeholder language in two passes. FillTemplate first splits the template into
 * literal text and {{ }} actions read by ParseAction, and returns the template unchanged when any
 * action is unclosed or unrecognised. The second pass writes each piece: it looks up fields in
 * args, picks plural forms through PluralOf with the caller's tag, or returns an error message
 * when a nested field is asked of a value that is present. Trim markers are accepted but only
 * stripped; the text around them is left as it is.
 */
#include "i18n/template.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "i18n/plural.h"

namespace pn::i18n {
namespace {

// ".A.B" gives the fields {"A","B"}; forms is non-empty only for a plural action.
struct Action {
  std::vector<std::string> fields;  // empty: "." itself
  bool comment = false;
  std::vector<std::string> forms;  // of a plural action: the one and other forms
};

// "Name" and "_x1" pass; "1x" and "" fail.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}

// A double-quoted text with backslash escapes at the start of `rest`,
// which is advanced past it and the blanks after it.
std::optional<std::string> QuotedText(std::string_view& rest) {
  // An escaped character is taken literally ("\\n" yields "n"); an unterminated quote, including
  // one ending in a lone backslash, gives nullopt.
  if (rest.empty() || rest[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      out += rest[++i];
    } else if (rest[i] == '"') {
      rest.remove_prefix(i + 1);
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
      return out;
    } else {
      out += rest[i];
    }
  }
  return std::nullopt;
}

// `plural .Name "one" "other"` (one form or more).
std::optional<Action> ParsePlural(std::string_view rest) {
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  std::size_t end = rest.find_first_of(" \t\n");
  // A blank must follow the field name, so "plural .N" with no forms fails here.
  if (end == std::string_view::npos || rest[0] != '.' || !IsIdentifier(rest.substr(1, end - 1))) return std::nullopt;
  Action action;
  action.fields.emplace_back(rest.substr(1, end - 1));
  rest.remove_prefix(end);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  // The forms must follow one another with only blanks between them; any unquoted text fails the
  // whole action.
  while (!rest.empty()) {
    auto form = QuotedText(rest);
    if (!form) return std::nullopt;
    action.forms.push_back(std::move(*form));
  }
  // With a single form, front and back are the same, so that form serves every count.
  if (action.forms.empty()) return std::nullopt;
  return action;
}

// The count a plural action chooses by: a whole number, or a text of digits.
std::optional<std::uint64_t> CountOf(const ArgValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value.value()))
    return *i < 0 ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&value.value())) return *u;
  if (const auto* text = std::get_if<std::string>(&value.value())) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    // The text must be all digits: "3" gives 3, while "3 ", "-1" and "" fail.
    if (ec == std::errc() && end == text->data() + text->size()) return n;
  }
  return std::nullopt;
}

// A missing argument or an unusable count picks the last form; with {"file","files"}, 1 in English
// and 0 in French both give "file".
std::string_view PluralForm(const Action& action, const Args& args, std::string_view tag) {
  auto it = args.find(action.fields[0]);
  std::optional<std::uint64_t> n = it == args.end() ? std::nullopt : CountOf(it->second);
  bool one = n && PluralOf(tag, *n) == PluralCategory::kOne;
  return one ? action.forms.front() : action.forms.back();
}

// The inside of one {{ }} pair, or nullopt when it is not something we fill.
std::optional<Action> ParseAction(std::string_view body) {
  // "- .Name -" becomes ".Name".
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
  // "plural" must be followed by a blank; "pluralX" falls through and fails the check for a
  // leading ".".
  if (body.starts_with("plural") && body.size() > 6 && std::isspace(static_cast<unsigned char>(body[6])))
    return ParsePlural(body.substr(6));
  if (body.empty() || body[0] != '.') return std::nullopt;
  // ".User.Name" gives {"User","Name"}; ".User." and ".User..Name" fail because an empty field is
  // not an identifier.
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

// Args is ordered by key, so {b:2, a:"x"} prints "map[a:x b:2]".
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

std::string FillTemplate(std::string_view tmpl, const Args& args, std::string_view tag) {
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
    // An unclosed "{{" returns the original template, even when earlier actions parsed.
    if (close == std::string_view::npos) return std::string(tmpl);
    auto action = ParseAction(tmpl.substr(open + 2, close - open - 2));
    if (!action) return std::string(tmpl);
    pieces.emplace_back(tmpl.substr(pos, open - pos), std::nullopt);
    // The raw "{{...}}" text is kept so the error message can quote it.
    pieces.emplace_back(tmpl.substr(open, close + 2 - open), std::move(action));
    pos = close + 2;
  }
  std::string out;
  for (const auto& [text, action] : pieces) {
    if (!action) {
      out += text;
    } else if (action->comment) {
    } else if (!action->forms.empty()) {
      out += PluralForm(*action, args, tag);
    } else if (action->fields.empty()) {
      out += PrintMap(args);
    } else if (action->fields.size() > 1) {
      // The values are plain texts and numbers: they have no fields.
      auto it = args.find(action->fields[0]);
      // An absent first field writes "<no value>". A present one stops the fill and returns only
      // the message: {{.User.Name}} with User given gives "template: executing at <.User.Name>:
      // can't evaluate field Name".
      if (it == args.end()) {
        out += "<no value>";
        continue;
      }
      return "template: executing at <" + std::string(text.substr(2, text.size() - 4)) + ">: can't evaluate field " +
             action->fields[1];
    } else {
      auto it = args.find(action->fields[0]);
      // A present argument prints through ArgValue::Text.
      out += it == args.end() ? "<no value>" : it->second.Text();
    }
  }
  return out;
}

}  // namespace pn::i18n
