/*
 * SendMessageBody is the request record: it nests Message, Settings and Target, Settings holds one
 * record per platform, and Gcm in turn holds Lights and Style. MessageResponseModel repeats the
 * request's four fields under the same keys and adds MessageID. Besides their members the records
 * hold only Fields(), kTypeName, a defaulted equality and, in SendMessageBody, ForEachRequired.
 * The writer, readers and printer reach members only through the tuple Fields() returns, so a
 * member left out of that tuple is never written, read or printed, and the tuple's order is the
 * order of the JSON members.
 */
#pragma once
// The push service's message model: the records exchanged with the service
// and typed by the user. Every field is nullable (std::optional): absent
// differs from an empty text, zero, false or an empty list. Each record
// carries its field description (push/fields.h), which drives the JSON
// writer, the readers and the output printer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/value.h"
#include "push/fields.h"

namespace pn::pushservicev1 {

using StringList = std::vector<std::string>;

// The notification content.
struct Message {
  std::optional<std::string> Alert{};
  std::optional<std::string> URL{};

  static constexpr std::string_view kTypeName = "pushservicev1.Message";
  // Each Field pairs the printed name, the JSON key and a member pointer; the deduction guide in
  // fields.h takes the record and member types from the pointer, so none are spelled out.
  static constexpr auto Fields() {
    return std::tuple{Field{"Alert", "alert", &Message::Alert}, Field{"URL", "url", &Message::URL}};
  }
  // Equality compares member by member, so an absent Alert and a present empty one make two
  // records unequal.
  friend bool operator==(const Message&, const Message&) = default;
};

// Settings for Apple devices.
struct Apns {
  // Integers are written with std::to_string and become number texts for printers, so a large
  // count keeps all its digits rather than passing through a double.
  std::optional<std::int64_t> Badge{};
  std::optional<std::string> InteractiveCategory{};
  std::optional<std::string> Category{};
  std::optional<std::string> IosActionKey{};
  // A present payload holding JSON null is left out when written, because IsEmpty treats a null
  // json::Value as empty; any other value, object or scalar, is written as it stands.
  std::optional<json::Value> Payload{};  // any JSON value
  std::optional<std::string> Sound{};
  std::optional<std::string> TitleLocKey{};
  std::optional<std::string> LocKey{};
  std::optional<std::string> LaunchImage{};
  // WriteJSON and ToJSONValue leave out a present empty list just as an absent one, so [] never
  // appears in the output for it.
  std::optional<StringList> TitleLocArgs{};
  std::optional<StringList> LocArgs{};
  std::optional<std::string> Title{};
  std::optional<std::string> Subtitle{};
  std::optional<std::string> AttachmentURL{};
  std::optional<std::string> Type{};
  std::optional<std::string> ApnsCollapseID{};
  std::optional<std::string> ApnsThreadID{};
  std::optional<std::string> ApnsGroupSummaryArg{};
  std::optional<std::int64_t> ApnsGroupSummaryArgCount{};

  static constexpr std::string_view kTypeName = "pushservicev1.Apns";
  static constexpr auto Fields() {
    // The key alone decides the JSON member and need not follow the name's casing: AttachmentURL
    // is written under attachmentUrl, ApnsCollapseID under apnsCollapseId.
    return std::tuple{
        Field{"Badge", "badge", &Apns::Badge},
        Field{"InteractiveCategory", "interactiveCategory", &Apns::InteractiveCategory},
        Field{"Category", "category", &Apns::Category},
        Field{"IosActionKey", "iosActionKey", &Apns::IosActionKey},
        Field{"Payload", "payload", &Apns::Payload},
        Field{"Sound", "sound", &Apns::Sound},
        Field{"TitleLocKey", "titleLocKey", &Apns::TitleLocKey},
        Field{"LocKey", "locKey", &Apns::LocKey},
        Field{"LaunchImage", "launchImage", &Apns::LaunchImage},
        Field{"TitleLocArgs", "titleLocArgs", &Apns::TitleLocArgs},
        Field{"LocArgs", "locArgs", &Apns::LocArgs},
        Field{"Title", "title", &Apns::Title},
        Field{"Subtitle", "subtitle", &Apns::Subtitle},
        Field{"AttachmentURL", "attachmentUrl", &Apns::AttachmentURL},
        Field{"Type", "type", &Apns::Type},
        Field{"ApnsCollapseID", "apnsCollapseId", &Apns::ApnsCollapseID},
        Field{"ApnsThreadID", "apnsThreadId", &Apns::ApnsThreadID},
        Field{"ApnsGroupSummaryArg", "apnsGroupSummaryArg", &Apns::ApnsGroupSummaryArg},
        Field{"ApnsGroupSummaryArgCount", "apnsGroupSummaryArgCount", &Apns::ApnsGroupSummaryArgCount},
    };
  }
  friend bool operator==(const Apns&, const Apns&) = default;
};

// LED settings of an Android notification.
struct Lights {
  std::optional<std::string> LedArgb{};
  std::optional<std::int64_t> LedOnMs{};
  std::optional<std::int64_t> LedOffMs{};

  static constexpr std::string_view kTypeName = "pushservicev1.Lights";
  static constexpr auto Fields() {
    return std::tuple{Field{"LedArgb", "ledArgb", &Lights::LedArgb}, Field{"LedOnMs", "ledOnMs", &Lights::LedOnMs},
                      Field{"LedOffMs", "ledOffMs", &Lights::LedOffMs}};
  }
  friend bool operator==(const Lights&, const Lights&) = default;
};

// Expanded-notification style of an Android notification.
struct Style {
  std::optional<std::string> Type{};
  std::optional<std::string> Title{};
  std::optional<std::string> URL{};
  std::optional<std::string> Text{};
  std::optional<StringList> Lines{};

  static constexpr std::string_view kTypeName = "pushservicev1.Style";
  static constexpr auto Fields() {
    return std::tuple{Field{"Type", "type", &Style::Type}, Field{"Title", "title", &Style::Title},
                      Field{"URL", "url", &Style::URL}, Field{"Text", "text", &Style::Text},
                      Field{"Lines", "lines", &Style::Lines}};
  }
  friend bool operator==(const Style&, const Style&) = default;
};

// Settings for Android devices.
struct Gcm {
  std::optional<std::string> CollapseKey{};
  std::optional<std::string> InteractiveCategory{};
  std::optional<std::string> Icon{};
  // A present false is written as false, since IsEmpty finds no bool empty; only an absent value
  // is left out.
  std::optional<bool> DelayWhileIdle{};
  std::optional<bool> Sync{};
  std::optional<std::string> Visibility{};
  std::optional<std::string> Redact{};
  std::optional<std::string> ChannelID{};
  std::optional<json::Value> Payload{};  // any JSON value
  std::optional<std::string> Priority{};
  std::optional<std::string> Sound{};
  std::optional<std::int64_t> TimeToLive{};
  // The type is named through the namespace because, inside this struct, the member called Lights
  // would otherwise change what the bare name means after its first use.
  std::optional<pushservicev1::Lights> Lights{};
  std::optional<std::string> AndroidTitle{};
  std::optional<std::string> GroupID{};
  // Qualified for the same reason as Lights above.
  std::optional<pushservicev1::Style> Style{};
  std::optional<std::string> Type{};

  static constexpr std::string_view kTypeName = "pushservicev1.Gcm";
  static constexpr auto Fields() {
    // Lights and Style are Record fields: an absent one is left out, while a present one with
    // every field absent is written as {}, since IsEmpty never finds a record empty.
    return std::tuple{
        Field{"CollapseKey", "collapseKey", &Gcm::CollapseKey},
        Field{"InteractiveCategory", "interactiveCategory", &Gcm::InteractiveCategory},
        Field{"Icon", "icon", &Gcm::Icon},
        Field{"DelayWhileIdle", "delayWhileIdle", &Gcm::DelayWhileIdle},
        Field{"Sync", "sync", &Gcm::Sync},
        Field{"Visibility", "visibility", &Gcm::Visibility},
        Field{"Redact", "redact", &Gcm::Redact},
        Field{"ChannelID", "channelId", &Gcm::ChannelID},
        Field{"Payload", "payload", &Gcm::Payload},
        Field{"Priority", "priority", &Gcm::Priority},
        Field{"Sound", "sound", &Gcm::Sound},
        Field{"TimeToLive", "timeToLive", &Gcm::TimeToLive},
        Field{"Lights", "lights", &Gcm::Lights},
        Field{"AndroidTitle", "androidTitle", &Gcm::AndroidTitle},
        Field{"GroupID", "groupId", &Gcm::GroupID},
        Field{"Style", "style", &Gcm::Style},
        Field{"Type", "type", &Gcm::Type},
    };
  }
  friend bool operator==(const Gcm&, const Gcm&) = default;
};

// Settings for the Firefox browser; the payload is a text here.
struct FirefoxWeb {
  std::optional<std::string> Title{};
  std::optional<std::string> IconURL{};
  std::optional<std::int64_t> TimeToLive{};
  // A text, unlike the json::Value payload of Apns and Gcm: its kind is Text and it is written as
  // an escaped JSON string, never as raw JSON.
  std::optional<std::string> Payload{};

  static constexpr std::string_view kTypeName = "pushservicev1.FirefoxWeb";
  static constexpr auto Fields() {
    return std::tuple{Field{"Title", "title", &FirefoxWeb::Title}, Field{"IconURL", "iconUrl", &FirefoxWeb::IconURL},
                      Field{"TimeToLive", "timeToLive", &FirefoxWeb::TimeToLive},
                      Field{"Payload", "payload", &FirefoxWeb::Payload}};
  }
  friend bool operator==(const FirefoxWeb&, const FirefoxWeb&) = default;
};

// Settings for the Chrome browser; the payload is a text here.
struct ChromeWeb {
  std::optional<std::string> Title{};
  std::optional<std::string> IconURL{};
  std::optional<std::int64_t> TimeToLive{};
  std::optional<std::string> Payload{};

  static constexpr std::string_view kTypeName = "pushservicev1.ChromeWeb";
  static constexpr auto Fields() {
    return std::tuple{Field{"Title", "title", &ChromeWeb::Title}, Field{"IconURL", "iconUrl", &ChromeWeb::IconURL},
                      Field{"TimeToLive", "timeToLive", &ChromeWeb::TimeToLive},
                      Field{"Payload", "payload", &ChromeWeb::Payload}};
  }
  friend bool operator==(const ChromeWeb&, const ChromeWeb&) = default;
};

// Settings for the Safari browser.
struct SafariWeb {
  std::optional<std::string> Title{};
  std::optional<StringList> UrlArgs{};
  std::optional<std::string> Action{};

  static constexpr std::string_view kTypeName = "pushservicev1.SafariWeb";
  static constexpr auto Fields() {
    return std::tuple{Field{"Title", "title", &SafariWeb::Title}, Field{"UrlArgs", "urlArgs", &SafariWeb::UrlArgs},
                      Field{"Action", "action", &SafariWeb::Action}};
  }
  friend bool operator==(const SafariWeb&, const SafariWeb&) = default;
};

// Settings for Chrome app extensions; the payload is a text here.
struct ChromeAppExt {
  std::optional<std::string> CollapseKey{};
  std::optional<bool> DelayWhileIdle{};
  std::optional<std::string> Title{};
  std::optional<std::string> IconURL{};
  std::optional<std::int64_t> TimeToLive{};
  std::optional<std::string> Payload{};

  static constexpr std::string_view kTypeName = "pushservicev1.ChromeAppExt";
  static constexpr auto Fields() {
    return std::tuple{Field{"CollapseKey", "collapseKey", &ChromeAppExt::CollapseKey},
                      Field{"DelayWhileIdle", "delayWhileIdle", &ChromeAppExt::DelayWhileIdle},
                      Field{"Title", "title", &ChromeAppExt::Title},
                      Field{"IconURL", "iconUrl", &ChromeAppExt::IconURL},
                      Field{"TimeToLive", "timeToLive", &ChromeAppExt::TimeToLive},
                      Field{"Payload", "payload", &ChromeAppExt::Payload}};
  }
  friend bool operator==(const ChromeAppExt&, const ChromeAppExt&) = default;
};

// Optional per-platform settings.
struct Settings {
  // Each platform record is qualified by namespace, as in Gcm, because the member shares its
  // type's name.
  std::optional<pushservicev1::Apns> Apns{};
  std::optional<pushservicev1::Gcm> Gcm{};
  std::optional<pushservicev1::FirefoxWeb> FirefoxWeb{};
  std::optional<pushservicev1::ChromeWeb> ChromeWeb{};
  std::optional<pushservicev1::SafariWeb> SafariWeb{};
  std::optional<pushservicev1::ChromeAppExt> ChromeAppExt{};

  static constexpr std::string_view kTypeName = "pushservicev1.Settings";
  // Every field is a Record, so writing recurses through WriteJSON into the platform's own fields;
  // for example Settings holding only a Gcm whose Sync is false writes {"gcm":{"sync":false}}.
  static constexpr auto Fields() {
    return std::tuple{Field{"Apns", "apns", &Settings::Apns},
                      Field{"Gcm", "gcm", &Settings::Gcm},
                      Field{"FirefoxWeb", "firefoxWeb", &Settings::FirefoxWeb},
                      Field{"ChromeWeb", "chromeWeb", &Settings::ChromeWeb},
                      Field{"SafariWeb", "safariWeb", &Settings::SafariWeb},
                      Field{"ChromeAppExt", "chromeAppExt", &Settings::ChromeAppExt}};
  }
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The recipients; without any, the service broadcasts to every device.
struct Target {
  // NamesRecipient walks every field of Target, counting it as a recipient once it is present and
  // not empty, so a member added here joins that test automatically.
  std::optional<StringList> DeviceIds{};
  std::optional<StringList> UserIds{};
  // A Target listing only platforms still names a recipient for NamesRecipient and passes
  // CheckInput.
  std::optional<StringList> Platforms{};
  std::optional<StringList> TagNames{};

  static constexpr std::string_view kTypeName = "pushservicev1.Target";
  static constexpr auto Fields() {
    return std::tuple{
        Field{"DeviceIds", "deviceIds", &Target::DeviceIds}, Field{"UserIds", "userIds", &Target::UserIds},
        Field{"Platforms", "platforms", &Target::Platforms}, Field{"TagNames", "tagNames", &Target::TagNames}};
  }
  friend bool operator==(const Target&, const Target&) = default;
};

// One message of a bulk send. Message is required.
struct SendMessageBody {
  std::optional<pushservicev1::Message> Message{};
  std::optional<pushservicev1::Settings> Settings{};
  // A present false is written as false, so it differs in the JSON from an absent Validate, which
  // is left out.
  std::optional<bool> Validate{};
  // An absent Target passes CheckInput; a present one must list at least one recipient, or it is
  // refused as naming none.
  std::optional<pushservicev1::Target> Target{};

  static constexpr std::string_view kTypeName = "pushservicev1.SendMessageBody";
  static constexpr auto Fields() {
    // Presence::Always writes an absent Message as "message":null instead of leaving it out;
    // CheckInput refuses such an entry of the user's input with kNoMessage.
    return std::tuple{Field{"Message", "message", &SendMessageBody::Message, Presence::Always},
                      Field{"Settings", "settings", &SendMessageBody::Settings},
                      Field{"Validate", "validate", &SendMessageBody::Validate},
                      Field{"Target", "target", &SendMessageBody::Target}};
  }
  // Required fields, for the validator.
  template <class F>
  void ForEachRequired(F&& field) const {
    // Message is the only field handed to the validator, under the same name its Field carries.
    field("Message", Message);
  }
  friend bool operator==(const SendMessageBody&, const SendMessageBody&) = default;
};

// A message as the service returns it after a send or on a fetch.
struct MessageResponseModel {
  std::optional<pushservicev1::Message> Message{};
  std::optional<pushservicev1::Settings> Settings{};
  std::optional<bool> Validate{};
  std::optional<pushservicev1::Target> Target{};
  // The one field SendMessageBody lacks; its JSON key is messageId.
  std::optional<std::string> MessageID{};

  static constexpr std::string_view kTypeName = "pushservicev1.MessageResponseModel";
  static constexpr auto Fields() {
    // Message is written as null when absent here too, so the written and printed forms of a
    // response always carry the message member.
    return std::tuple{Field{"Message", "message", &MessageResponseModel::Message, Presence::Always},
                      Field{"Settings", "settings", &MessageResponseModel::Settings},
                      Field{"Validate", "validate", &MessageResponseModel::Validate},
                      Field{"Target", "target", &MessageResponseModel::Target},
                      Field{"MessageID", "messageId", &MessageResponseModel::MessageID}};
  }
  friend bool operator==(const MessageResponseModel&, const MessageResponseModel&) = default;
};

// The delivery status of one message.
struct MessageIdStatus {
  std::optional<std::string> Status{};
  // Errors absent and Errors empty both disappear from the written form, though equality tells
  // them apart.
  std::optional<StringList> Errors{};

  static constexpr std::string_view kTypeName = "pushservicev1.MessageIdStatus";
  static constexpr auto Fields() {
    return std::tuple{Field{"Status", "status", &MessageIdStatus::Status},
                      Field{"Errors", "errors", &MessageIdStatus::Errors}};
  }
  friend bool operator==(const MessageIdStatus&, const MessageIdStatus&) = default;
};

}  // namespace pn::pushservicev1
