#pragma once
// What a command learns about a push service instance, kept for the next
// command: the application GUID, the push service URL and the push access
// token. One JSON file, "cache.json", in the plug-in's own directory, mode
// 0600, replaced whole (temporary file, then rename). It never holds an API
// key, a refresh token or a client secret.
//
// The cache is best effort: a file that is missing, damaged, of another
// layout, unreadable, another user's or writable by others reads as empty
// and is replaced at the next save, and a save that fails is dropped.
// Nothing here fails a command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pn::cache {

// Setting that turns the cache off with "false", "0" or "off".
inline constexpr const char* kCacheSetting = "PN_CACHE";

// Where an entry belongs: one instance as one session sees it. The session
// is named by the host's API endpoint, account and user, never by a secret
// or by anything a renewal changes, so that a warm command stays warm.
struct Key {
  std::string api_endpoint;
  std::string account;
  std::string region;
  std::string resource_group;
  std::string instance;
  std::string user;  // empty: the host holds no session
  bool operator==(const Key&) const = default;
};

// The user of an IAM access token (its "iam_id" claim, else its subject),
// empty when the token names none.
std::string UserOf(std::string_view iam_token);

struct Entry {
  std::string app_guid;
  std::string push_url;
  std::string access_token;
  std::int64_t expiration = 0;    // seconds since the Unix epoch
  std::int64_t refresh_time = 0;  // seconds since the Unix epoch
};

// The folder of "cache.json" (the plug-in directory); empty turns the cache
// off, which is also the state before it is set.
void SetDirectory(std::string directory);
// "<directory>/cache.json", or empty when no directory is set.
std::string FilePath();
// Set with a directory and not switched off by PN_CACHE.
bool Enabled();

// The entry for `key` while its token may still be used at `now`: not past
// its refresh time, not expired, with a token and a GUID. Entries of another
// session (all of them when `key` has no user) and entries that cannot be
// used as they are (a token with a character no header may hold, an
// application GUID of anything but letters, digits and "-") are dropped
// from the file on the way.
std::optional<Entry> Lookup(const Key& key, std::int64_t now);
// Adds or replaces the entry for `key` (not without a session); entries of
// other sessions and those whose token has expired by `now` are dropped on
// the way.
void Store(const Key& key, const Entry& entry, std::int64_t now);
// Removes the entry for `key`, if any.
void Drop(const Key& key);
// Removes every entry: the host holds no session, so none may serve.
void Forget();

}  // namespace pn::cache
