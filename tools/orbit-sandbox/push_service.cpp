// The push service under /velora/v1: sends one message or a batch, stores
// each with a generated ID and a delivery status, and returns stored
// messages and their status. Callers present a bearer token of the
// instance's account (or the instance's app secret, when it has one).
#include <chrono>
#include <map>
#include <mutex>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "codec.h"
#include "platform.h"

namespace pn::sandbox {
namespace {

// Room for large campaigns; bulk lists of any length are taken whole.
constexpr std::size_t kMaxMessages = 2000000;

// Each error reply carries one coded error, the status repeated in the body and a fresh random
// 16-character trace.
Reply PushError(int status, std::string_view code, std::string message) {
  return JsonReply(status, json::Value(json::Object{
                               {"errors", json::Array{json::Object{{"code", std::string(code)}, {"message", message}}}},
                               {"status_code", status},
                               {"trace", RandomId(16)}}));
}

// Credential refusals use a flat body with a fixed code, unlike PushError.
Reply Unauthorized(std::string message) {
  return JsonReply(401, json::Value(json::Object{{"code", "FPWSE0001E"}, {"message", std::move(message)}}));
}

// The app of the path the message was sent to is kept, so lookups under another app find nothing.
struct StoredMessage {
  std::string app;
  std::string response;  // the message as the service returns it, as compact JSON (large campaigns)
  std::chrono::steady_clock::time_point stored_at;
  std::uint64_t ordinal = 0;  // 1 for the first message stored
};

// The status of a stored message as the world's delivery rule has it now.
json::Value StatusOf(const World& world, const StoredMessage& m) {
  // Without a delivery rule in the world, every message reports the world's fixed message_status.
  if (!world.delivery) return json::Value(json::Object{{"status", world.message_status}});
  const Delivery& d = *world.delivery;
  double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - m.stored_at).count();
  // Messages younger than pending_seconds report the pending status, whatever their ordinal.
  if (age < d.pending_seconds) return json::Value(json::Object{{"status", d.pending}});
  // After that, every failed_every-th message fails. With failed_every 3, the third, sixth and
  // ninth messages stored report FAILED with the rule's errors, and the others report the rule's
  // status.
  if (d.failed_every > 0 && m.ordinal % static_cast<std::uint64_t>(d.failed_every) == 0) {
    json::Array errors;
    for (const auto& e : d.errors) errors.push_back(json::Value(e));
    return json::Value(json::Object{{"status", "FAILED"}, {"errors", json::Value(std::move(errors))}});
  }
  return json::Value(json::Object{{"status", d.status}});
}

class MessageStore {
 public:
  // Stores every body or none; the replies in body order.
  std::optional<json::Array> Store(const std::string& app, const std::vector<const json::Value*>& bodies, bool lean) {
    std::lock_guard lock(mutex_);
    // Capacity is checked for the whole batch before anything is stored, so a batch that would
    // pass kMaxMessages stores none of its messages.
    if (messages_.size() + bodies.size() > kMaxMessages) return std::nullopt;
    json::Array replies;
    for (const json::Value* body : bodies) {
      std::string id = RandomId(12);
      json::Value response = json::Value::EmptyObject();
      // The reply keeps only these four members of the body, plus the generated messageId.
      for (const char* key : {"message", "settings", "validate", "target"})
        if (const json::Value* v = body->find(key)) response.set(key, *v);
      response.set("messageId", id);
      // In lean mode only "{}" is stored, so a later Find returns an empty object while the reply
      // still carries the full message. Ordinals count from 1 across all apps.
      messages_[id] =
          StoredMessage{app, lean ? "{}" : json::Write(response), std::chrono::steady_clock::now(), ++stored_};
      replies.push_back(std::move(response));
    }
    return replies;
  }

  std::optional<json::Value> Find(const std::string& app, const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = messages_.find(id);
    // A message of another app is reported exactly like a missing one.
    if (it == messages_.end() || it->second.app != app) return std::nullopt;
    // The stored compact JSON is parsed again on each lookup.
    auto parsed = json::Parse(it->second.response);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }

  std::optional<json::Value> FindStatus(const World& world, const std::string& app, const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = messages_.find(id);
    if (it == messages_.end() || it->second.app != app) return std::nullopt;
    return StatusOf(world, it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, StoredMessage> messages_;
  std::uint64_t stored_ = 0;
};

// Returns the error text, or "" when every item is a string.
std::string CheckStrings(const json::Value& list, const std::string& where) {
  if (!list.is_array()) return where + " must be an array of strings";
  for (const json::Value& item : list.items())
    if (!item.is_string()) return where + " must be an array of strings";
  return "";
}

// What is wrong with one message body, or "" when it is fine.
std::string CheckBody(const json::Value& body, const std::string& where) {
  if (!body.is_object()) return where + " must be an object";
  const json::Value* message = body.find("message");
  if (!message || !message->is_object()) return where + "message must be an object";
  const json::Value* alert = message->find("alert");
  if (!alert || !alert->is_string() || alert->text().empty()) return where + "message.alert must be a non-empty string";
  // Optional members given as null count as absent; only alert is required, and it must be a
  // non-empty string.
  if (const json::Value* url = message->find("url"); url && !url->is_string() && !url->is_null())
    return where + "message.url must be a string";
  if (const json::Value* s = body.find("settings"); s && !s->is_object() && !s->is_null())
    return where + "settings must be an object";
  if (const json::Value* v = body.find("validate"); v && !v->is_bool() && !v->is_null())
    return where + "validate must be a boolean";
  // Each of the four target lists, when present and not null, must hold only strings; the first
  // bad list ends the check.
  if (const json::Value* t = body.find("target"); t && !t->is_null()) {
    if (!t->is_object()) return where + "target must be an object";
    for (const char* key : {"deviceIds", "userIds", "platforms", "tagNames"})
      if (const json::Value* list = t->find(key); list && !list->is_null())
        if (auto fault = CheckStrings(*list, where + "target." + key); !fault.empty()) return fault;
  }
  return "";
}

class PushService {
 public:
  explicit PushService(Platform& platform) : platform_(platform) {}

  // The instance of the path when the caller may use it, else the refusal.
  std::expected<const json::Value*, Reply> Admit(const Exchange& ex) const {
    // A matching appSecret header skips the token check entirely. Otherwise a bad token gives 401
    // and a token of another account gives 403, both before the region and existence checks can
    // give 404.
    const std::string& app = ex.captures.at(0);
    const json::Value* instance = platform_.world.InstanceByGuid(app);
    std::string secret = instance ? TextOf(*instance, "app_secret") : "";
    bool by_secret = !secret.empty() && ex.HasHeader("appSecret") && ex.Header("appSecret") == secret;
    if (!by_secret) {
      auto principal = platform_.tokens.Verify(ex.Header("Authorization"));
      if (!principal) return std::unexpected(Unauthorized("Unauthorized: " + principal.error().message()));
      // The account check is skipped for an unknown app, so a valid token of any account reaches
      // the 404 below.
      if (instance && principal->account != TextOf(*instance, "account_id"))
        return std::unexpected(PushError(403, "FPWSE0003E", "The token does not grant access to application " + app));
    }
    // Regional hosts ("<region>.localhost") serve only their region's instances.
    std::string region;
    if (ex.host.ends_with(".localhost")) region = ex.host.substr(0, ex.host.size() - 10);
    if (!instance || (!region.empty() && TextOf(*instance, "region_id") != region))
      return std::unexpected(PushError(404, "FPWSE0002E", "Application " + app + " was not found"));
    return instance;
  }

  Reply Send(const Exchange& ex, bool bulk) {
    auto admitted = Admit(ex);
    if (!admitted) return admitted.error();
    // Checks run in this order: admission, content type, JSON syntax, shape, then every message
    // body before any is stored.
    if (MediaType(ex.Header("Content-Type")) != "application/json")
      return PushError(415, "FPWSE0004E", "Content-Type must be application/json");
    auto body = json::Parse(ex.Body());
    if (!body) return PushError(400, "FPWSE0005E", "The request body is not valid JSON: " + body.error().message());
    std::vector<const json::Value*> bodies;
    if (bulk) {
      if (!body->is_array()) return PushError(400, "FPWSE0005E", "The request body must be an array of messages");
      for (const json::Value& item : body->items()) bodies.push_back(&item);
    } else {
      bodies.push_back(&*body);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      std::string where = bulk ? "[" + std::to_string(i) + "]." : "";
      // In a bulk call errors name the item, as in "[2].message.alert must be a non-empty string".
      if (auto fault = CheckBody(*bodies[i], where); !fault.empty()) return PushError(400, "FPWSE0006E", fault);
    }
    auto replies = store_.Store(ex.captures[0], bodies, platform_.lean);
    if (!replies) return PushError(503, "FPWSE0007E", "The message store is full");
    // A single send answers with its one reply object and a bulk send with the array, which is
    // empty for an empty list.
    return JsonReply(202, bulk ? json::Value(std::move(*replies)) : std::move(replies->front()));
  }

  Reply Get(const Exchange& ex, bool status_only) {
    auto admitted = Admit(ex);
    if (!admitted) return admitted.error();
    // captures[0] is the app from the path and captures[1] is the message ID.
    auto message = status_only ? store_.FindStatus(platform_.world, ex.captures[0], ex.captures[1])
                               : store_.Find(ex.captures[0], ex.captures[1]);
    if (!message) return PushError(404, "FPWSE0008E", "Message " + ex.captures[1] + " was not found");
    return JsonReply(200, *message);
  }

 private:
  // Held by reference, so the Platform must outlive the service.
  Platform& platform_;
  MessageStore store_;
};

}  // namespace

void AddPushService(Router& router, Platform& platform) {
  // One service, and so one message store, is shared by all four routes; the pointer copies in the
  // lambdas keep it alive as long as any of them exists.
  auto service = std::make_shared<PushService>(platform);
  const std::string base = "/velora/v1/apps/{}/messages";
  router.Add("POST", base, [service](const Exchange& ex) { return service->Send(ex, false); });
  router.Add("POST", base + "/bulk", [service](const Exchange& ex) { return service->Send(ex, true); });
  router.Add("GET", base + "/{}", [service](const Exchange& ex) { return service->Get(ex, false); });
  router.Add("GET", base + "/{}/status", [service](const Exchange& ex) { return service->Get(ex, true); });
}

}  // namespace pn::sandbox
