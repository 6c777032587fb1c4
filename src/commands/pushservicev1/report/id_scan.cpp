// The forms an ID file may take, read in one pass with a small buffer: a
// campaign's answers can be far larger than the IDs they carry.
#include <cctype>
#include <map>
#include <string>

#include "commands/pushservicev1/report/ids.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::report {
namespace {

// Value refuses nesting deeper than this, which bounds the recursion on hostile or broken input.
constexpr int kMaxDepth = 256;
constexpr std::string_view kNoId = "{{.Name}}, line {{.Line}}: an answer without a message ID";

bool Blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Scanner {
 public:
  Scanner(ByteSource& in, IdList& ids) : in_(in), ids_(ids) {}

  // The first non-blank byte chooses the form: '[' means a list, '{' means answers, and anything
  // else means one ID per line. Empty input falls to Lines and yields no IDs without failing,
  // unless the read failed.
  Status Run() {
    SkipBlanks();
    int c = in_.Peek();
    if (c == '[') return List();
    if (c == '{') return Objects();
    return Lines();
  }

 private:
  // A read failure takes precedence over the given message, so an I/O error is never reported as
  // bad syntax.
  Error At(std::size_t line, std::string_view text, i18n::Args args = {}) const {
    if (in_.error()) return *in_.error();
    args["Name"] = in_.name();
    args["Line"] = std::to_string(line);
    return Error(i18n::Tr(text, args));
  }
  Error Invalid() const { return At(in_.line(), "{{.Name}}, line {{.Line}}: not valid JSON"); }
  Error NotAnId(std::size_t line, const std::string& text) const {
    return At(line, "{{.Name}}, line {{.Line}}: not a message ID: \"{{.Text}}\"", {{"Text", text}});
  }

  void SkipBlanks() {
    while (Blank(in_.Peek())) in_.Get();
  }

  Status AddId(std::size_t line, const std::string& id) {
    if (!IsMessageId(id)) return Fail(NotAnId(line, id));
    PN_CHECK(ids_.Add(id));
    return {};
  }

  // One ID per line, blanks around it and empty lines allowed.
  Status Lines() {
    std::string id;
    for (;;) {
      std::size_t line = in_.line();
      id.clear();
      int c;
      // At most kMaxIdLength + 1 bytes of a line are kept. An overlong line therefore still fails
      // IsMessageId, showing its first 65 bytes, without its full length being held in memory.
      while ((c = in_.Get()) >= 0 && c != '\n')
        if (id.size() <= kMaxIdLength) id.push_back(static_cast<char>(c));
      while (!id.empty() && Blank(static_cast<unsigned char>(id.back()))) id.pop_back();
      std::size_t lead = 0;
      while (lead < id.size() && Blank(static_cast<unsigned char>(id[lead]))) ++lead;
      // The line number is taken before the line is read, so errors name the line the ID starts
      // on. A line holding only blanks adds nothing.
      if (lead < id.size()) PN_CHECK(AddId(line, id.substr(lead)));
      // The last line is handled even without a closing newline, and the loop ends only after it.
      if (c < 0) break;
    }
    if (in_.error()) return Fail(*in_.error());
    return {};
  }

  // A list of IDs or of answers.
  Status List() {
    in_.Get();
    SkipBlanks();
    // An empty list "[]" is accepted and yields no IDs.
    if (in_.Peek() == ']') {
      in_.Get();
      return End();
    }
    for (;;) {
      SkipBlanks();
      std::size_t line = in_.line();
      int c = in_.Peek();
      // Strings and answer objects may be mixed in one list. After a comma, a ']' falls to the
      // "expected" failure, so a trailing comma is refused.
      if (c == '"') {
        std::string id;
        PN_CHECK(String(&id));
        PN_CHECK(AddId(line, id));
      } else if (c == '{') {
        PN_CHECK(Answer());
      } else {
        return Fail(At(line, "{{.Name}}, line {{.Line}}: expected a message ID or the answer of a sent message"));
      }
      SkipBlanks();
      c = in_.Get();
      if (c == ']') return End();
      if (c != ',') return Fail(Invalid());
    }
  }

  // One answer, or one per line.
  Status Objects() {
    for (;;) {
      SkipBlanks();
      // Answers are separated by blanks only. A comma between two objects fails as invalid JSON.
      if (in_.Peek() < 0) break;
      if (in_.Peek() != '{') return Fail(Invalid());
      PN_CHECK(Answer());
    }
    if (in_.error()) return Fail(*in_.error());
    return {};
  }

  // Only blanks may follow the closing bracket.
  Status End() {
    SkipBlanks();
    if (in_.Peek() >= 0) return Fail(Invalid());
    if (in_.error()) return Fail(*in_.error());
    return {};
  }

  // An answer of a send command: its "messageId" is the ID.
  Status Answer() {
    // The line of the opening brace is the one named when no ID is found. id_line instead follows
    // the ID string itself.
    std::size_t line = in_.line();
    in_.Get();
    std::optional<std::string> id;
    std::size_t id_line = line;
    SkipBlanks();
    if (in_.Peek() == '}') {
      in_.Get();
    } else {
      for (;;) {
        SkipBlanks();
        std::string key;
        if (in_.Peek() != '"') return Fail(Invalid());
        PN_CHECK(String(&key));
        SkipBlanks();
        if (in_.Get() != ':') return Fail(Invalid());
        SkipBlanks();
        // A string value of "messageId" is taken as the ID. If the key repeats, emplace resets the
        // string, so the last one wins.
        if (key == "messageId" && in_.Peek() == '"') {
          id_line = in_.line();
          id.emplace();
          PN_CHECK(String(&*id));
        } else {
          // A "messageId" whose value is not a string fails at once, as an answer without an ID.
          if (key == "messageId") return Fail(At(in_.line(), kNoId));
          PN_CHECK(Value(1));
        }
        SkipBlanks();
        int c = in_.Get();
        if (c == '}') break;
        if (c != ',') return Fail(Invalid());
      }
    }
    // An object with no "messageId" fails, naming the line where the object began.
    if (!id) return Fail(At(line, kNoId));
    return AddId(id_line, *id);
  }

  // A string; its text kept in `out` when given (cut past an ID's length).
  Status String(std::string* out) {
    // The caller has seen the opening quote, and this consumes it.
    in_.Get();
    for (;;) {
      int c = in_.Get();
      // A raw newline or the end of input inside a string is refused, so a string never spans
      // lines.
      if (c < 0 || c == '\n') return Fail(Invalid());
      if (c == '"') return {};
      if (c == '\\') {
        c = in_.Get();
        if (c == 'u') {
          for (int k = 0; k < 4; ++k)
            if (!std::isxdigit(in_.Get())) return Fail(Invalid());
          c = '?';  // never a character of an ID
        } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(c)) == std::string_view::npos) {
          return Fail(Invalid());
        }
      }
      // Text is kept only up to kMaxIdLength + 1 bytes, which is enough to fail an overlong ID
      // while bounding memory.
      if (out && out->size() <= kMaxIdLength) out->push_back(static_cast<char>(c));
    }
  }

  // Any value, checked and passed over.
  Status Value(int depth) {
    if (depth > kMaxDepth) return Fail(Invalid());
    int c = in_.Peek();
    if (c == '"') return String(nullptr);
    if (c == '{' || c == '[') return Container(depth, c == '{' ? '}' : ']');
    if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (char w : word)
        if (in_.Get() != w) return Fail(Invalid());
      return {};
    }
    // A number is only required to be one or more bytes from this set, and its grammar is not
    // checked further.
    std::size_t n = 0;
    while ((c = in_.Peek()) >= 0 &&
           std::string_view("-+.eE0123456789").find(static_cast<char>(c)) != std::string_view::npos) {
      in_.Get();
      ++n;
    }
    if (n == 0) return Fail(Invalid());
    return {};
  }

  // In an object, each key must be a string followed by a colon. Values recurse one level deeper,
  // so kMaxDepth limits the total nesting.
  Status Container(int depth, char close) {
    in_.Get();
    SkipBlanks();
    if (in_.Peek() == close) {
      in_.Get();
      return {};
    }
    for (;;) {
      SkipBlanks();
      if (close == '}') {
        if (in_.Peek() != '"') return Fail(Invalid());
        PN_CHECK(String(nullptr));
        SkipBlanks();
        if (in_.Get() != ':') return Fail(Invalid());
        SkipBlanks();
      }
      PN_CHECK(Value(depth + 1));
      SkipBlanks();
      int c = in_.Get();
      if (c == close) return {};
      if (c != ',') return Fail(Invalid());
    }
  }

  ByteSource& in_;
  IdList& ids_;
};

}  // namespace

Status ParseIds(ByteSource& in, IdList& ids) { return Scanner(in, ids).Run(); }

}  // namespace pn::commands::pushservicev1::report
