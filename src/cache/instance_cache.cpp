#include "cache/instance_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "base/file.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "base/settings.h"
#include "base/strings.h"
#include "cache/cache_file.h"
#include "hostconfig/token_claims.h"

namespace pn::cache {
namespace {

// Names this file's layout; a file with another (or none) is not read.
constexpr std::string_view kLayout = "push-notifications/instance-cache/2";

std::mutex directory_mu;
std::string directory;

struct Record {
  Key key;
  Entry entry;
};

const std::string* Text(const json::Value& object, std::string_view name) {
  const json::Value* v = object.find(name);
  return v && v->is_string() ? &v->text() : nullptr;
}

std::optional<std::int64_t> Number(const json::Value& object, std::string_view name) {
  const json::Value* v = object.find(name);
  return v && v->is_number() ? v->to_int64() : std::nullopt;
}

// One entry of the file; a member missing or of the wrong type drops it.
std::optional<Record> Decode(const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  constexpr int kTexts = 8;
  const std::string* texts[kTexts];
  const char* names[kTexts] = {"api_endpoint",   "account",  "user",     "region",
                               "resource_group", "instance", "app_guid", "push_url"};
  for (int i = 0; i < kTexts; ++i)
    if (!(texts[i] = Text(item, names[i]))) return std::nullopt;
  const std::string* token = Text(item, "access_token");
  auto expiration = Number(item, "expiration");
  auto refresh_time = Number(item, "refresh_time");
  if (!token || !expiration || !refresh_time) return std::nullopt;
  return Record{{*texts[0], *texts[1], *texts[3], *texts[4], *texts[5], *texts[2]},
                {*texts[6], *texts[7], *token, *expiration, *refresh_time}};
}

json::Value Encode(const Record& r) {
  return json::Value(json::Object{{"api_endpoint", r.key.api_endpoint},
                                  {"account", r.key.account},
                                  {"user", r.key.user},
                                  {"region", r.key.region},
                                  {"resource_group", r.key.resource_group},
                                  {"instance", r.key.instance},
                                  {"app_guid", r.entry.app_guid},
                                  {"push_url", r.entry.push_url},
                                  {"access_token", r.entry.access_token},
                                  {"expiration", r.entry.expiration},
                                  {"refresh_time", r.entry.refresh_time}});
}

// Whether the file may be read: a plain file of ours that nobody else may
// write (anyone who could write it could choose the token and the address
// that commands use). One with any other mode than 0600 (others may read
// it, or it is executable or read-only) is made 0600. A
// missing file is trusted: it holds nothing. Opened without blocking, so
// that a pipe in its place cannot hold the command.
bool Trusted(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.ok()) return errno == ENOENT;
  struct stat st;
  bool trusted =
      ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
  if (trusted && (st.st_mode & 07777) != 0600) trusted = ::fchmod(file.get(), 0600) == 0;
  return trusted;
}

struct Loaded {
  std::vector<Record> records;
  bool replace = false;  // the file is not to be trusted: write it anew
};

// The file's records; anything unreadable or foreign reads as none.
Loaded Load(const std::string& path) {
  Loaded loaded;
  if (!Trusted(path)) {
    loaded.replace = true;
    return loaded;
  }
  auto bytes = ReadWholeFile(path);
  if (!bytes) return loaded;
  auto doc = json::Parse(*bytes);
  if (!doc || !doc->is_object()) return loaded;
  const std::string* layout = Text(*doc, "layout");
  const json::Value* entries = doc->find("entries");
  if (!layout || *layout != kLayout || !entries || !entries->is_array()) return loaded;
  for (const json::Value& item : entries->items())
    if (auto record = Decode(item)) loaded.records.push_back(std::move(*record));
  return loaded;
}

void Save(const std::string& path, const std::vector<Record>& records) {
  json::Array entries;
  for (const Record& r : records) entries.push_back(Encode(r));
  json::Value doc(json::Object{{"layout", kLayout}, {"entries", json::Value(std::move(entries))}});
  ReplaceFile(path, json::Write(doc, {.indent = "  "}) + "\n");
}

bool SameSession(const Key& a, const Key& b) {
  return a.api_endpoint == b.api_endpoint && a.account == b.account && a.user == b.user;
}

// A token goes into the Authorization header as it is: visible ASCII only.
bool UsableToken(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The GUID becomes a path segment; only what a GUID is made of is taken,
// and no longer than any identifier the push service gives (36 today), so
// that a damaged entry cannot make every request too long to be served.
constexpr std::size_t kLongestGuid = 64;

bool UsableGuid(std::string_view guid) {
  return !guid.empty() && guid.size() <= kLongestGuid && std::all_of(guid.begin(), guid.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Entries that serve `key`'s session as they are; false for every entry
// when the host holds no session.
bool Serves(const Record& r, const Key& key) {
  return !key.user.empty() && SameSession(r.key, key) && UsableToken(r.entry.access_token) &&
         UsableGuid(r.entry.app_guid);
}

void Remove(std::vector<Record>& records, const Key& key) {
  std::erase_if(records, [&](const Record& r) { return r.key == key; });
}

}  // namespace

void SetDirectory(std::string dir) {
  std::lock_guard lock(directory_mu);
  directory = std::move(dir);
}

std::string FilePath() {
  std::lock_guard lock(directory_mu);
  return directory.empty() ? "" : directory + "/cache.json";
}

bool Enabled() {
  std::string setting = AsciiLower(Setting(kCacheSetting, ""));
  return setting != "false" && setting != "0" && setting != "off" && !FilePath().empty();
}

std::string UserOf(std::string_view iam_token) {
  hostconfig::IAMTokenInfo info = hostconfig::NewIAMTokenInfo(iam_token);
  return info.IAMID.empty() ? info.Subject : info.IAMID;
}

std::optional<Entry> Lookup(const Key& key, std::int64_t now) {
  if (!Enabled()) return std::nullopt;
  std::string path = FilePath();
  Loaded file = Load(path);
  std::size_t before = file.records.size();
  std::erase_if(file.records, [&](const Record& r) { return !Serves(r, key); });
  if (file.replace || file.records.size() != before) Save(path, file.records);
  for (const Record& r : file.records) {
    if (!(r.key == key)) continue;
    const Entry& e = r.entry;
    // The token's renewal rule: usable up to and including its refresh time.
    if (now > e.refresh_time || now >= e.expiration) return std::nullopt;
    return e;
  }
  return std::nullopt;
}

void Store(const Key& key, const Entry& entry, std::int64_t now) {
  if (!Enabled() || key.user.empty()) return;
  std::string path = FilePath();
  std::vector<Record> records = Load(path).records;
  Remove(records, key);
  std::erase_if(records, [&](const Record& r) { return !SameSession(r.key, key) || r.entry.expiration <= now; });
  records.push_back({key, entry});
  Save(path, records);
}

void Drop(const Key& key) {
  if (!Enabled()) return;
  std::string path = FilePath();
  Loaded file = Load(path);
  std::size_t before = file.records.size();
  Remove(file.records, key);
  if (file.replace || file.records.size() != before) Save(path, file.records);
}

void Forget() {
  if (!Enabled()) return;
  std::string path = FilePath();
  Loaded file = Load(path);
  if (file.replace || !file.records.empty()) Save(path, {});
}

}  // namespace pn::cache
