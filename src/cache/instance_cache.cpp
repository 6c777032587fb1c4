#include "cache/instance_cache.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "base/settings.h"
#include "cache/cache_file.h"

namespace pn::cache {
namespace {

// Names this file's layout; a file with another (or none) is not read.
constexpr std::string_view kLayout = "push-notifications/instance-cache/1";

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
  const std::string* texts[7];
  const char* names[7] = {"api_endpoint", "account", "region", "resource_group", "instance", "app_guid", "push_url"};
  for (int i = 0; i < 7; ++i)
    if (!(texts[i] = Text(item, names[i]))) return std::nullopt;
  const std::string* token = Text(item, "access_token");
  auto expiration = Number(item, "expiration");
  auto refresh_time = Number(item, "refresh_time");
  if (!token || !expiration || !refresh_time) return std::nullopt;
  return Record{{*texts[0], *texts[1], *texts[2], *texts[3], *texts[4]},
                {*texts[5], *texts[6], *token, *expiration, *refresh_time}};
}

json::Value Encode(const Record& r) {
  return json::Value(json::Object{{"api_endpoint", r.key.api_endpoint},
                                  {"account", r.key.account},
                                  {"region", r.key.region},
                                  {"resource_group", r.key.resource_group},
                                  {"instance", r.key.instance},
                                  {"app_guid", r.entry.app_guid},
                                  {"push_url", r.entry.push_url},
                                  {"access_token", r.entry.access_token},
                                  {"expiration", r.entry.expiration},
                                  {"refresh_time", r.entry.refresh_time}});
}

// The file's records; anything unreadable or foreign reads as none.
std::vector<Record> Load(const std::string& path) {
  std::vector<Record> records;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return records;
  auto doc = json::Parse(*bytes);
  if (!doc || !doc->is_object()) return records;
  const std::string* layout = Text(*doc, "layout");
  const json::Value* entries = doc->find("entries");
  if (!layout || *layout != kLayout || !entries || !entries->is_array()) return records;
  for (const json::Value& item : entries->items())
    if (auto record = Decode(item)) records.push_back(std::move(*record));
  return records;
}

void Save(const std::string& path, const std::vector<Record>& records) {
  json::Array entries;
  for (const Record& r : records) entries.push_back(Encode(r));
  json::Value doc(json::Object{{"layout", kLayout}, {"entries", json::Value(std::move(entries))}});
  ReplaceFile(path, json::Write(doc, {.indent = "  "}) + "\n");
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
  std::string setting = Setting(kCacheSetting, "");
  std::transform(setting.begin(), setting.end(), setting.begin(), [](unsigned char c) { return std::tolower(c); });
  return setting != "false" && setting != "0" && setting != "off" && !FilePath().empty();
}

std::optional<Entry> Lookup(const Key& key, std::int64_t now) {
  if (!Enabled()) return std::nullopt;
  for (const Record& r : Load(FilePath())) {
    if (!(r.key == key)) continue;
    const Entry& e = r.entry;
    // The token's renewal rule: usable up to and including its refresh time.
    if (e.access_token.empty() || e.app_guid.empty() || now > e.refresh_time || now >= e.expiration)
      return std::nullopt;
    return e;
  }
  return std::nullopt;
}

void Store(const Key& key, const Entry& entry, std::int64_t now) {
  if (!Enabled()) return;
  std::string path = FilePath();
  std::vector<Record> records = Load(path);
  Remove(records, key);
  std::erase_if(records, [now](const Record& r) { return r.entry.expiration <= now; });
  records.push_back({key, entry});
  Save(path, records);
}

void Drop(const Key& key) {
  if (!Enabled()) return;
  std::string path = FilePath();
  std::vector<Record> records = Load(path);
  std::size_t before = records.size();
  Remove(records, key);
  if (records.size() != before) Save(path, records);
}

}  // namespace pn::cache
