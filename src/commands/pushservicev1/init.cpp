/*
 * Implements init, which records one push service instance for the project in the instance file.
 * RunInit requires a login and reads the current file before any request. It then lists the
 * account's push instances in the session's region. It takes the --instance name, else the only
 * instance, else a prompted choice. The chosen name is merged into the existing file text, so
 * other settings stay, and the file is replaced; a failed read, listing or choice stops before
 * anything is written.
 */
#include "commands/pushservicev1/init.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "base/control_escape.h"
#include "base/file.h"
#include "base/json/members.h"
#include "base/json/parse.h"
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/controller.h"
#include "commands/pushservicev1/instance_file.h"
#include "commands/session.h"
#include "i18n/i18n.h"
#include "terminal/colors.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

// Used both for a failed listing and for a failed write; the underlying error fills {{.error}}.
constexpr std::string_view kServerError =
    "A server error occurred. \n{{.error}} \nTry again later. If the problem continues, contact Orbit Support.";

// The service's own "message" when the reply carries one.
Error RefusedListing(const net::Response& response) {
  // The text starts from the response's status. It appends ": " and the reply's "message" only
  // when the body is a JSON object with a text message.
  std::string text = "the resource controller answered " + response.status;
  if (auto doc = json::Parse(response.body); doc && doc->is_object())
    if (const std::string* message = json::TextMember(*doc, "message")) text += ": " + *message;
  return Error(text);
}

Result<std::string> Choose(std::istream& in, std::ostream& out, std::ostream& err,
                           const std::vector<std::string>& names, const std::string& instance,
                           const std::string& region) {
  // A name given by flag is checked against the listing and never prompted for, even when the
  // listing is empty.
  if (!instance.empty()) return SelectByName(names, instance);
  // Selecting nothing would leave every later command without an instance.
  if (names.empty()) return Fail(i18n::Tr("No push service instance in region {{.Region}}.", {{"Region", region}}));
  // A single instance is taken without asking.
  if (names.size() == 1) return names.front();
  auto prompt_ui = terminal::NewUI(in, out, err);
  auto index = promptForChoices(*prompt_ui, i18n::Tr("Select a push instance:"), names, true);
  // The prompt fails only when its input ends or breaks: no one is there
  // to answer (a CI job), and the flag is the way to choose.
  if (!index)
    return Fail(index.error().message() + "\n" +
                i18n::Tr("Use --instance NAME to select the push service instance without a prompt."));
  // -1, from an empty answer or one that matches no choice, becomes an empty name.
  return *index >= 0 ? names[static_cast<std::size_t>(*index)] : std::string();
}

// The runner reads the standard streams: the prompt is the person's.
struct InitCommandRunner {
  std::string Instance;
  output::Utilities* utils = nullptr;
  const Invocation* run = nullptr;

  // The command argument is unused; the session comes from the invocation that NewRunner stored.
  Status Run(cli::Command&) {
    return RunInit(std::cin, terminal::Output(), terminal::ErrOutput(), run->session, Instance);
  }
};

}  // namespace

// Unlike the controller's lookups, this lists every service instance, with no resource-group
// filter. It rejects the whole reply on a non-2xx status or when there is no resources array.
Result<std::vector<std::string>> retrievePushInstance(const Session& session) {
  trace::StartLogger(session.trace);
  trace::Logger->Println({"Retrieving push instances in this account."});
  std::string url = session.ResourceControllerEndpoint() + "/v2/resource_instances?type=service_instance";
  PN_TRY(net::Response response, HTTPGet(url, session.iam_token));
  auto doc = json::Parse(response.body);
  const json::Value* resources = doc && doc->is_object() ? doc->find("resources") : nullptr;
  if (response.status_code < 200 || response.status_code > 299 || !resources || !resources->is_array())
    return Fail(RefusedListing(response));

  const std::string& region = session.region;
  std::vector<std::string> names;
  for (const json::Value& entry : resources->items()) {
    const std::string* crn = json::TextMember(entry, "crn");
    const std::string* region_id = json::TextMember(entry, "region_id");
    const std::string* name = json::TextMember(entry, "name");
    // An entry counts only when it has text crn, region_id and name, its CRN contains "push"
    // anywhere, and its region_id equals the session region exactly.
    if (crn && region_id && name && crn->find("push") != std::string::npos && *region_id == region)
      names.push_back(*name);
  }
  return names;
}

Result<int> promptForChoices(terminal::UI& ui, const std::string& prompt, const std::vector<std::string>& choices,
                             bool required) {
  // A blank line separates the prompt from earlier output.
  ui.Say("");
  std::string answer;
  auto asked = ui.ChoicesPrompt(prompt, choices, terminal::PromptOptions{.Required = required, .HideDefault = true})
                   ->Resolve(&answer);
  if (!asked) return Fail(asked.error());
  // An empty answer and one that matches no choice both give -1; with duplicate choices, the first
  // index wins.
  if (answer.empty()) return -1;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == answer) return static_cast<int>(i);
  return -1;
}

void CreateFile(const std::string& path) {
  struct stat st {};
  // The file is created only when lstat reports that nothing is there. An existing path, a
  // symbolic link even if it dangles, or any other lstat error leaves things alone, and a failed
  // open is ignored.
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
}

Result<std::string> ReadInstanceFile() {
  auto text = ReadFile(kInstanceFilePath);
  // A missing file reads as empty text. Any other read error, or an error without a FileError
  // detail, stops init.
  if (!text) {
    const auto* file = text.error().As<FileError>();
    if (!file || file->code != ENOENT) return Fail(text.error());
    text = std::string();
  }
  // Other settings of the project may live in that file: it is kept.
  if (auto named = WithInstanceName(*text, ""); !named)
    return Fail(i18n::Tr("{{.File}} is not a JSON object, so it was left as it is: {{.Error}}",
                         {{"File", kInstanceFilePath}, {"Error", named.error()}}));
  // The probe's result is dropped: the original text comes back unchanged, and only whether it
  // parsed matters.
  return text;
}

Status WriteInstanceFile(const std::string& text) {
  // The new file gets mode 0666, narrowed by the process umask.
  return ReplaceFile(kInstanceFilePath, text, {.mode = 0666, .apply_umask = true});
}

Result<std::string> SelectByName(const std::vector<std::string>& names, const std::string& wanted) {
  // Matching is exact and case-sensitive. For example, names {"a", "b"} with wanted "c" fail with
  // "...are: a, b".
  if (std::find(names.begin(), names.end(), wanted) != names.end()) return wanted;
  if (names.empty())
    return Fail(
        i18n::Tr("No push service instance is named {{.Name}}: there is no push service instance in this "
                 "region.",
                 {{"Name", wanted}}));
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  return Fail(
      i18n::Tr("No push service instance is named {{.Name}}. The push service instances in this region are: "
               "{{.Names}}",
               {{"Name", wanted}, {"Names", listed}}));
}

Status RunInit(std::istream& in, std::ostream& out, std::ostream& err, const Session& session,
               const std::string& instance) {
  auto ui = terminal::NewUI(in, out, err);
  // Login is checked before anything is printed or requested.
  PN_CHECK(session.RequireLogin());
  ui->Say("Initializing Orbit Push Notifications Service plug-in...");
  // Checked before any request or prompt: a file init would not replace.
  PN_TRY(std::string current, ReadInstanceFile());
  // A listing that cannot be had must not replace the stored selection.
  auto names = retrievePushInstance(session);
  // The whole server-error text goes through the session's WithRenewalHint before it is returned.
  if (!names) return Fail(session.WithRenewalHint(Error(i18n::Tr(kServerError, {{"error", names.error()}}))));
  PN_TRY(std::string chosen, Choose(in, out, err, *names, instance, session.region));
  // The name is merged into the text read before the listing, so the file's other members come
  // from that read.
  PN_TRY(std::string text, WithInstanceName(current, chosen));
  if (auto written = WriteInstanceFile(text); !written)
    return Fail(i18n::Tr(kServerError, {{"error", written.error()}}));
  ui->Ok();
  // The name, from the listing or the flag, goes through EscapeControls before it is coloured and
  // shown.
  ui->Say("Push instance '%s' was selected.", {terminal::EntityNameColor(EscapeControls(chosen))});
  return {};
}

std::unique_ptr<cli::Command> GetInitCommand(output::Utilities& utils, const Invocation& run) {
  auto runner = NewRunner<InitCommandRunner>(utils, run);
  auto init =
      std::make_unique<cli::Command>("init", i18n::Tr("Initialize the Orbit Push Notifications Service plug-in."),
                                     i18n::Tr("Initialize the Orbit Push Notifications Service plug-in."));
  // This flag belongs to init alone: the message group's persistent --instance does not reach
  // init, which sits outside that group.
  init->Flags().AddString("instance", i18n::Tr("Select the push service instance `NAME` without a prompt."),
                          &runner->Instance);
  init->action = ActionOf(runner);
  return init;
}

}  // namespace pn::commands::pushservicev1
