/*
 * Declares the option records of the push service's four operations and their factories. Each
 * record lists its required members through ForEachRequired, which hands a visitor each member's
 * name and its optional. Each record's kTypeName names it. Setters go through a private Set that
 * assigns a member and returns the record for chaining. The two lookup records share their members
 * through a CRTP base, so their inherited setters still return the concrete record.
 */
#pragma once
// Option records of the four push operations: made by New...Options with
// the required values, completed with chainable Set... setters (each stores
// a copy). Every field is nullable; Headers is absent unless set.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "push/models.h"

namespace pn::pushservicev1 {

using HeaderMap = std::map<std::string, std::string>;

struct SendMessageOptions {
  std::optional<std::string> ApplicationID{};
  std::optional<pushservicev1::Message> Message{};
  std::optional<pushservicev1::Settings> Settings{};
  std::optional<bool> Validate{};
  std::optional<pushservicev1::Target> Target{};
  std::optional<std::string> AcceptLanguage{};
  std::optional<HeaderMap> Headers{};

  static constexpr std::string_view kTypeName = "pushservicev1.SendMessageOptions";
  // Calls field(name, member) for ApplicationID and then Message; every other member stays outside
  // the required set.
  template <class F>
  void ForEachRequired(F&& field) const {
    field("ApplicationID", ApplicationID);
    field("Message", Message);
  }

  SendMessageOptions& SetApplicationID(std::string v) { return Set(ApplicationID, std::move(v)); }
  SendMessageOptions& SetMessage(pushservicev1::Message v) { return Set(Message, std::move(v)); }
  SendMessageOptions& SetSettings(pushservicev1::Settings v) { return Set(Settings, std::move(v)); }
  SendMessageOptions& SetValidate(bool v) { return Set(Validate, v); }
  SendMessageOptions& SetTarget(pushservicev1::Target v) { return Set(Target, std::move(v)); }
  SendMessageOptions& SetAcceptLanguage(std::string v) { return Set(AcceptLanguage, std::move(v)); }
  SendMessageOptions& SetHeaders(HeaderMap v) { return Set(Headers, std::move(v)); }

 private:
  // Forwards into the optional, so an lvalue copies and an rvalue moves, and returns *this so
  // calls chain, e.g. opts.SetValidate(true).SetTarget(t).
  template <class T, class V>
  SendMessageOptions& Set(std::optional<T>& field, V&& value) {
    field = std::forward<V>(value);
    return *this;
  }
};

struct SendMessagesInBulkOptions {
  std::optional<std::string> ApplicationID{};
  std::optional<std::vector<SendMessageBody>> Body{};
  std::optional<std::string> AcceptLanguage{};
  // When present, the bulk request sends this as the appSecret header.
  std::optional<std::string> AppSecret{};
  std::optional<HeaderMap> Headers{};

  static constexpr std::string_view kTypeName = "pushservicev1.SendMessagesInBulkOptions";
  template <class F>
  void ForEachRequired(F&& field) const {
    field("ApplicationID", ApplicationID);
    field("Body", Body);
  }

  SendMessagesInBulkOptions& SetApplicationID(std::string v) { return Set(ApplicationID, std::move(v)); }
  SendMessagesInBulkOptions& SetBody(std::vector<SendMessageBody> v) { return Set(Body, std::move(v)); }
  SendMessagesInBulkOptions& SetAcceptLanguage(std::string v) { return Set(AcceptLanguage, std::move(v)); }
  SendMessagesInBulkOptions& SetAppSecret(std::string v) { return Set(AppSecret, std::move(v)); }
  SendMessagesInBulkOptions& SetHeaders(HeaderMap v) { return Set(Headers, std::move(v)); }

 private:
  template <class T, class V>
  SendMessagesInBulkOptions& Set(std::optional<T>& field, V&& value) {
    field = std::forward<V>(value);
    return *this;
  }
};

// The two reads of a stored message share their fields.
template <class Self>
struct MessageLookupOptions {
  std::optional<std::string> ApplicationID{};
  std::optional<std::string> MessageID{};
  std::optional<std::string> AppSecret{};
  std::optional<std::string> AcceptLanguage{};
  std::optional<HeaderMap> Headers{};

  // Both required members become path segments of the lookup URLs, which dereference them.
  template <class F>
  void ForEachRequired(F&& field) const {
    field("ApplicationID", ApplicationID);
    field("MessageID", MessageID);
  }

  Self& SetApplicationID(std::string v) { return Set(ApplicationID, std::move(v)); }
  Self& SetMessageID(std::string v) { return Set(MessageID, std::move(v)); }
  Self& SetAppSecret(std::string v) { return Set(AppSecret, std::move(v)); }
  Self& SetAcceptLanguage(std::string v) { return Set(AcceptLanguage, std::move(v)); }
  Self& SetHeaders(HeaderMap v) { return Set(Headers, std::move(v)); }

 private:
  template <class T, class V>
  Self& Set(std::optional<T>& field, V&& value) {
    field = std::forward<V>(value);
    // The cast is valid only while Self derives from MessageLookupOptions<Self>, as the two
    // structs below do; chained setters then return the concrete record.
    return static_cast<Self&>(*this);
  }
};

// Has the same members as GetMessageOptions; only the type and kTypeName differ, so one cannot be
// passed where the other is expected.
struct GetAppMessageStatusOptions : MessageLookupOptions<GetAppMessageStatusOptions> {
  static constexpr std::string_view kTypeName = "pushservicev1.GetAppMessageStatusOptions";
};

struct GetMessageOptions : MessageLookupOptions<GetMessageOptions> {
  static constexpr std::string_view kTypeName = "pushservicev1.GetMessageOptions";
};

// The factories set only the required members; the rest stay empty until a setter fills them. The
// optional parameters let an absent message or body reach validation.
SendMessageOptions NewSendMessageOptions(std::string applicationID, std::optional<Message> message);
SendMessagesInBulkOptions NewSendMessagesInBulkOptions(std::string applicationID,
                                                       std::optional<std::vector<SendMessageBody>> body);
GetAppMessageStatusOptions NewGetAppMessageStatusOptions(std::string applicationID, std::string messageID);
GetMessageOptions NewGetMessageOptions(std::string applicationID, std::string messageID);

// A bulk-send entry holding `message` and nothing else, checked for its
// required fields. When the message is absent, the validation error carries
// the entry made all the same (InvalidBody).
struct InvalidBody : ErrorDetail {
  // The bulk-send entry as built, attached to the validation error.
  SendMessageBody body;
};
Result<SendMessageBody> NewSendMessageBody(std::optional<Message> message);

}  // namespace pn::pushservicev1
