#pragma once
// GoogleMock matchers for failed results: the error's kind (its typed
// detail) and its message, with the message shown when they do not match.
//
//   EXPECT_THAT(Parse("{"), FailsWith("unexpected end of JSON input"));
//   EXPECT_THAT(read, FailsWith<FileError>(HasSubstr("No such file")));
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <type_traits>

#include "base/error.h"

namespace pn::testing {

template <class Detail>
class FailsWithMatcher {
 public:
  explicit FailsWithMatcher(::testing::Matcher<const std::string&> message) : message_(std::move(message)) {}

  template <class T>
  bool MatchAndExplain(const Result<T>& result, ::testing::MatchResultListener* listener) const {
    if (result.has_value()) {
      *listener << "which succeeded";
      return false;
    }
    return MatchAndExplain(result.error(), listener);
  }

  bool MatchAndExplain(const Error& error, ::testing::MatchResultListener* listener) const {
    *listener << "whose error is \"" << error.message() << "\"";
    if constexpr (!std::is_void_v<Detail>) {
      if (error.As<Detail>() == nullptr) {
        *listener << ", of another kind";
        return false;
      }
    }
    return message_.Matches(error.message());
  }

  void DescribeTo(std::ostream* os) const {
    *os << "fails with an error" << (std::is_void_v<Detail> ? "" : " of the expected kind") << " whose message ";
    message_.DescribeTo(os);
  }
  void DescribeNegationTo(std::ostream* os) const {
    *os << "does not fail with such an error (";
    DescribeTo(os);
    *os << ")";
  }

 private:
  ::testing::Matcher<const std::string&> message_;
};

// A failed Result (or an Error) whose message matches `message`: a text
// (equal) or a string matcher. Detail, when given, is the error's kind.
template <class Detail = void, class M>
auto FailsWith(M message) {
  return ::testing::MakePolymorphicMatcher(FailsWithMatcher<Detail>(
      ::testing::SafeMatcherCast<const std::string&>(::testing::Matcher<std::string>(message))));
}

// A failed Result (or an Error) of kind Detail, whatever its message.
template <class Detail>
auto FailsWith() {
  return FailsWith<Detail>(::testing::A<const std::string&>());
}

}  // namespace pn::testing
