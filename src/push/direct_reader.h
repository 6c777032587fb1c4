#pragma once
// Decoding a whole JSON text into push records in one pass, without building
// a document first: large bulk bodies decode several times faster and in a
// fraction of the memory. Results and error texts are those of parsing the
// text into a document and running the record's reader through
// UnmarshalModel with no property name; any fault, or anything unusual,
// takes exactly that slower path, which then yields the result or error.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "push/models.h"

namespace pn::pushservicev1 {

// How the text is read. The service's answers: a member the records do not
// know is skipped, the text is read leniently. The user's input: such a
// member is refused with the error of RefuseUnknownMembers (push/readers.h),
// and the text is read strictly (json::Strictness::kUserInput: invalid
// UTF-8, unpaired surrogate escapes and repeated members refused, payloads
// included).
enum class Members { kIgnoreUnknown, kRefuseUnknown };

// One JSON object (or null, giving an absent record).
template <Described R>
Result<std::optional<R>> DecodeModel(std::string_view text, Members members = Members::kIgnoreUnknown);

// One JSON array of objects (a null element gives a record with every
// field absent).
template <Described R>
Result<std::optional<std::vector<R>>> DecodeModelList(std::string_view text, Members members = Members::kIgnoreUnknown);

// The elements of the first JSON value of `text` (an answer may carry more
// after it, which is ignored), one record at a time, with the elements'
// count. When the one-pass reader gives up part-way, `restart` is called
// and the elements go again from the document path, or its error.
template <Described R>
Result<std::size_t> DecodeEachInFirstList(std::string_view text, const std::function<void(R&&)>& each,
                                          const std::function<void()>& restart);

// The text member `key` of each element of the first JSON value of `text`,
// a list of objects, one at a time (empty for an element without it or
// null), with the elements' count; the other members are checked as JSON
// but not decoded. Nullopt for anything else (a member `key` that is no
// text, an element that is no object, broken JSON): the caller then decodes
// the answers whole, and that gives the error.
std::optional<std::size_t> EachTextMemberInFirstList(std::string_view text, std::string_view key,
                                                     const std::function<void(std::string&&)>& each);

}  // namespace pn::pushservicev1
