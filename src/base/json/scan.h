#pragma once
// A forward reader that checks JSON text at memory speed and decodes
// nothing: for inputs whose values are only to be checked and passed on as
// they stand. Every method returns false on anything it does not accept,
// an error or something merely unusual (a lone surrogate, a number past
// 64 bits); the caller then takes the full reader, which has the words for
// it.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace pn::json {

enum class Extent { kDone, kMore, kBad };

// Where the value that starts at text[0] (a list or an object, a string, or
// a word or number ended by a separator or a blank) ends, by its brackets
// and quotes alone, their content unchecked, jumping 16 bytes at a time to
// the next bracket or quote: `end` gets one past it. kMore when the text
// ends first; kBad when the brackets do not pair, nest deeper than
// `depth`, or no value starts there.
Extent ValueExtent(std::string_view text, std::size_t& end, int depth);

// Drops the blanks outside strings of the JSON text in place, so that a
// value written pretty becomes compact, and returns its new size. Strings
// stay as they are, escapes and all; the text is followed 64 bytes at a
// time as ValueExtent follows it, and text without such blanks is left
// untouched.
std::size_t DropBlanks(char* text, std::size_t size);

class Scan {
 public:
  explicit Scan(std::string_view text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  std::size_t pos() const { return static_cast<std::size_t>(p_ - begin_); }

  void Blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
      ++p_;
      // The indentation of pretty-printed text: eight spaces a step.
      while (end_ - p_ >= 8 && std::memcmp(p_, "        ", 8) == 0) p_ += 8;
    }
  }
  // The next character after blanks, or '\0' at the end.
  char Peek() {
    Blanks();
    return p_ < end_ ? *p_ : '\0';
  }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++p_;
    return true;
  }
  bool Word(std::string_view word);

  // A string whose escapes are valid, whose text is well-formed UTF-8 and
  // whose \u escapes pair every surrogate. `inner` gets the text between the
  // quotes as it stands; `escaped` whether it holds a backslash.
  bool String(std::string_view* inner = nullptr, bool* escaped = nullptr);
  // A number in JSON grammar, in any of its forms.
  bool Number();
  // An integer as it is printed when read into 64 bits: no sign on zero,
  // no leading zero, no fraction or exponent, within range.
  bool PlainInteger();
  // Any value, its strings checked as String does, at most `depth` levels
  // of lists and objects deep, no object naming a member twice.
  bool Skip(int depth);
  // Any value by ValueExtent alone: for text only stepped over, such as the
  // parts of a service's answer that nothing prints.
  bool Pass(int depth);

 private:
  bool Escape();

  const char* p_;
  const char* begin_;
  const char* end_;
};

}  // namespace pn::json
