// The journal's layout: a header line "pn-bulk-journal VERSION ..." (1: the
// body's fingerprint and message count; 2: a JSON object that also binds the
// instance, account and endpoint), then records, of which only "A FIRST
// COUNT" matters here: COUNT lines follow, the accepted entries' answers as
// compact JSON. Other records ("S", "R", "N") are skipped. A record cut short
// by a kill ends what is read.
#include "commands/pushservicev1/report/journal_ids.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>

#include "base/file.h"
#include "base/json/parse.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::report {
namespace {

bool IsHeader(std::string_view line) {
  return line.starts_with("pn-bulk-journal 1 ") || line.starts_with("pn-bulk-journal 2 ");
}

// The next whole line; false at the end or at a last line cut short.
bool NextLine(ByteSource& in, std::string& line) {
  line.clear();
  for (int c; (c = in.Get()) >= 0;) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return false;
}

bool AcceptedCount(std::string_view line, std::uint64_t& count) {
  if (!line.starts_with("A ")) return false;
  std::size_t blank = line.find(' ', 2);
  if (blank == std::string_view::npos) return false;
  auto r = std::from_chars(line.data() + blank + 1, line.data() + line.size(), count);
  return r.ec == std::errc() && r.ptr == line.data() + line.size();
}

}  // namespace

Result<IdList> ReadJournalIds(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(FileSystemError("open", path, errno));
  ByteSource in(fd.get(), path);
  IdList ids;
  std::string line;
  if (!NextLine(in, line) || !IsHeader(line)) {
    if (in.error()) return Fail(*in.error());
    return Fail(i18n::Tr("{{.Path}} is not a journal of send-in-bulk.", {{"Path", path}}));
  }
  while (NextLine(in, line)) {
    std::uint64_t count = 0;
    if (!AcceptedCount(line, count)) continue;
    for (std::uint64_t k = 0; k < count; ++k) {
      std::size_t at = in.line();
      if (!NextLine(in, line)) break;
      auto answer = json::Parse(line);
      const json::Value* id = answer && answer->is_object() ? answer->find("messageId") : nullptr;
      if (!id || !id->is_string() || !IsMessageId(id->text()))
        return Fail(i18n::Tr("{{.Name}}, line {{.Line}}: an answer without a message ID",
                             {{"Name", path}, {"Line", std::to_string(at)}}));
      PN_CHECK(ids.Add(id->text()));
    }
  }
  if (in.error()) return Fail(*in.error());
  return ids;
}

}  // namespace pn::commands::pushservicev1::report
