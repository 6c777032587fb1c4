/*
 * Checks one bulk entry and yields its written form. Nothing is copied when AsIsBodyLength covers
 * the whole text; otherwise the entry is decoded refusing unknown members, checked against the
 * entry rules and appended as JSON.
 */
#include "commands/pushservicev1/bulk/entry.h"

#include <optional>

#include "commands/pushservicev1/bulk/written_form.h"
#include "push/direct_reader.h"
#include "push/input_rules.h"
#include "push/json_writer.h"

namespace pn::commands::pushservicev1::bulk {

namespace push = ::pn::pushservicev1;

Result<WrittenEntry> WriteEntry(std::string_view text, std::string& rewritten) {
  if (AsIsBodyLength(text) == text.size()) return WrittenEntry{true, text.size()};
  PN_TRY(std::optional<push::SendMessageBody> body,
         push::DecodeModel<push::SendMessageBody>(text, push::Members::kRefuseUnknown));
  PN_CHECK(push::CheckEntry(body));
  // bytes is measured from rewritten's earlier size, so one buffer can collect many entries.
  std::size_t start = rewritten.size();
  push::WriteJSON(rewritten, *body);
  return WrittenEntry{false, rewritten.size() - start};
}

}  // namespace pn::commands::pushservicev1::bulk
