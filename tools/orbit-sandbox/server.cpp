#include "server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json/parse.h"
#include "certificates.h"
#include "codec.h"
#include "platform.h"

namespace pn::sandbox {
namespace {

namespace fs = std::filesystem;

// Longer paths are refused before routing: the library matches routes with
// regular expressions whose recursion grows with the path's length.
constexpr std::size_t kMaxPath = 2048;
// Bodies up to this size are read whole, so that one over the configured
// limit is logged and answered 413 like a service would, not cut off.
constexpr std::size_t kMaxBody = 1024u * 1024 * 1024;

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path + ": " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A secret kept in the state folder (mode 0600): made once, then reused, so
// that tokens and the control token survive a restart on the same folder.
Result<std::string> StateSecret(const std::string& path) {
  if (auto existing = ReadFile(path); existing && existing->size() >= 32) return *existing;
  std::string secret = RandomToken(32);
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << secret;
    if (!out.flush()) return Fail("cannot write " + tmp);
  }
  if (::chmod(tmp.c_str(), 0600) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0)
    return Fail("cannot write " + path);
  return secret;
}

Status MakeStateDir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail("cannot create " + dir + ": " + ec.message());
  if (::chmod(dir.c_str(), 0700) != 0) return Fail("cannot protect " + dir + ": " + std::strerror(errno));
  return {};
}

// The platform's regions, so that a client may address any of them even when
// the seed has no instance there.
constexpr const char* kRegions[] = {"us-south", "us-east", "eu-gb",  "eu-de",  "eu-es", "jp-tok",
                                    "jp-osa",   "au-syd",  "ca-tor", "br-sao", "in-che"};

// Regional host names for the certificate; only plain labels are accepted.
Result<std::vector<std::string>> RegionalHosts(const World& world) {
  std::vector<std::string> regions(std::begin(kRegions), std::end(kRegions));
  for (const json::Value& instance : world.instances) regions.push_back(TextOf(instance, "region_id"));
  std::vector<std::string> hosts;
  for (const std::string& region : regions) {
    if (region.empty()) continue;
    bool plain = region.size() <= 63 && std::all_of(region.begin(), region.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                 });
    if (!plain) return Fail("seed: region_id \"" + region + "\" is not a plain host label");
    std::string host = region + ".localhost";
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}

json::Value LogEntry(const Exchange& ex) {
  json::Value headers = json::Value::EmptyObject();
  for (const auto& [name, value] : ex.request.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    if (json::Value* seen = headers.find(name)) {
      *seen = json::Value(seen->text() + ", " + value);
    } else {
      headers.set(name, value);
    }
  }
  // The client's address and port: one value per connection, so that a log
  // shows how many connections a client opened.
  std::string peer = ex.request.remote_addr + ":" + std::to_string(ex.request.remote_port);
  return json::Value(json::Object{{"peer", std::move(peer)},
                                  {"method", ex.method},
                                  {"path", ex.path},
                                  {"query", ex.query},
                                  {"headers", std::move(headers)},
                                  {"body", ex.request.body}});
}

std::string HostOf(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  if (!host.empty() && host.front() != '[') host = host.substr(0, host.rfind(':'));
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

// Bodies larger than this are logged by their size alone in a lean sandbox.
constexpr std::size_t kLeanLoggedBody = 64 * 1024;

Exchange ExchangeOf(const httplib::Request& req) {
  auto q = req.target.find('?');
  return Exchange{req, req.method, req.path, q == std::string::npos ? "" : req.target.substr(q + 1), HostOf(req), {}};
}

void LogRequest(Platform& platform, const Exchange& ex, std::size_t body_bytes, bool too_large) {
  if (ex.path.starts_with("/__sandbox/")) return;
  json::Value entry = LogEntry(ex);
  // A refused body is not kept: its size tells the story.
  if (too_large || (platform.lean && body_bytes > kLeanLoggedBody)) entry.set("body", "");
  entry.set("body_bytes", static_cast<std::int64_t>(body_bytes));
  platform.log.Append(std::move(entry));
}

void TooLarge(httplib::Response& res) {
  res.status = 413;
  res.set_content(R"({"errors":[{"code":"FPWSE0413E","message":"Request Entity Too Large"}],"status_code":413})",
                  "application/json");
}

// "Expect: 100-continue": a body over the limit is refused before it is
// uploaded, as a service does; any other goes on with 100 Continue.
int AnswerExpectation(Platform& platform, const httplib::Request& req, httplib::Response& res) {
  std::size_t length = 0;
  std::string declared = req.get_header_value("Content-Length");
  std::from_chars(declared.data(), declared.data() + declared.size(), length);
  Exchange ex = ExchangeOf(req);
  if (auto fault = platform.faults.Take(ex.method, ex.path, ex.host, "", true); fault && fault->status) {
    LogRequest(platform, ex, length, true);
    res.status = fault->status;
    res.set_content(fault->body.value_or(""), fault->content_type.value_or("application/json"));
    res.set_header("Connection", "close");
    res.set_header("Content-Length", std::to_string(res.body.size()));
    return fault->status;
  }
  if (length <= platform.body_limit) return 100;
  LogRequest(platform, ex, length, true);
  TooLarge(res);
  res.set_header("Connection", "close");  // the body that follows is not read
  // The server library writes this early answer without its length: the
  // client would read it to the end of a connection the library keeps open
  // for its keep-alive wait (5 s).
  res.set_header("Content-Length", std::to_string(res.body.size()));
  return 413;
}

void Serve(Platform& platform, const Router& router, const httplib::Request& req, httplib::Response& res) {
  Exchange ex = ExchangeOf(req);
  bool too_large = req.body.size() > platform.body_limit;
  LogRequest(platform, ex, req.body.size(), too_large);
  if (too_large) return TooLarge(res);
  auto fault = platform.faults.Take(ex.method, ex.path, ex.host, req.body);
  if (fault && fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
  if (fault && fault->retry_after) res.set_header("Retry-After", *fault->retry_after);
  if (fault && fault->drop) {
    // Headers go out, then the connection closes before the promised body.
    res.status = fault->status ? fault->status : 200;
    res.set_content_provider(1024, fault->content_type.value_or("application/json"),
                             [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    return;
  }
  Reply reply = router.Dispatch(ex);
  if (fault) {
    if (fault->status) reply.status = fault->status;
    if (fault->body) reply.body = *fault->body;
    if (fault->content_type) reply.content_type = *fault->content_type;
  }
  res.status = reply.status;
  res.set_content(reply.body, reply.content_type.c_str());
}

void Install(httplib::Server& server, Platform& platform, const Router& router) {
  server.set_payload_max_length(kMaxBody);
  // Answers go out at once: without this, a reply written in two pieces
  // waits for the client's delayed acknowledgement (about 40 ms).
  server.set_tcp_nodelay(true);
  // Room for many plug-in processes at once, also while fault rules delay
  // some replies.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.size() <= kMaxPath) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 414;
    res.set_content(R"({"message":"URI Too Long"})", "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(R"({"message":"Internal Server Error"})", "application/json");
  });
  server.set_expect_100_continue_handler([&platform](const httplib::Request& req, httplib::Response& res) {
    return AnswerExpectation(platform, req, res);
  });
  auto handler = [&platform, &router](const httplib::Request& req, httplib::Response& res) {
    Serve(platform, router, req, res);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
}

// Waits for SIGTERM, SIGINT or SIGHUP, or for the end of the lifetime, then
// stops the server. The signals are blocked in every thread beforehand.
std::thread StartStopper(httplib::Server& server, sigset_t signals, int exit_after_seconds,
                         const std::atomic<bool>& done) {
  return std::thread([&server, signals, exit_after_seconds, &done] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(exit_after_seconds);
    while (true) {
      timespec wait{1, 0};
      if (sigtimedwait(&signals, nullptr, &wait) > 0) break;
      if (done || (exit_after_seconds > 0 && std::chrono::steady_clock::now() >= deadline)) break;
    }
    server.stop();
  });
}

Result<Platform*> MakePlatform(const ServerOptions& options, std::unique_ptr<Platform>& holder,
                               CertificateFiles& certs) {
  PN_CHECK(MakeStateDir(options.state_dir));
  std::string seed_text = DefaultSeed();
  if (!options.seed_file.empty()) {
    PN_TRY(seed_text, ReadFile(options.seed_file));
  }
  auto seed = json::Parse(seed_text);
  if (!seed) return Fail("seed: " + seed.error().message());
  PN_TRY(World world, LoadWorld(*seed));
  PN_TRY(std::vector<Fault> faults, ParseFaults(world.faults));
  PN_TRY(std::vector<std::string> hosts, RegionalHosts(world));
  PN_TRY(certs, EnsureCertificates(options.state_dir, hosts));
  PN_TRY(std::string signing_key, StateSecret(options.state_dir + "/signing-key"));
  PN_TRY(std::string control, StateSecret(options.state_dir + "/control-token"));
  std::string log_path = options.state_dir + "/requests.jsonl";
  std::error_code ec;
  fs::remove(log_path, ec);
  holder = std::make_unique<Platform>(std::move(world), std::move(signing_key), "orbit-sandbox", log_path,
                                      std::move(control));
  holder->faults.Replace(std::move(faults));
  holder->body_limit = options.body_limit;
  holder->lean = options.lean;
  return holder.get();
}

}  // namespace

int RunServer(const ServerOptions& options) {
  std::unique_ptr<Platform> holder;
  CertificateFiles certs;
  auto platform = MakePlatform(options, holder, certs);
  if (!platform) {
    std::fprintf(stderr, "orbit-sandbox: %s\n", platform.error().message().c_str());
    return 1;
  }
  Router router;
  AddTokenService(router, **platform);
  AddResourceController(router, **platform);
  AddPushService(router, **platform);
  AddControlRoutes(router, **platform);

  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::SSLServer server(certs.server_cert.c_str(), certs.server_key.c_str());
  if (!server.is_valid()) {
    std::fprintf(stderr, "orbit-sandbox: cannot load the server certificate %s\n", certs.server_cert.c_str());
    return 1;
  }
  Install(server, **platform, router);
  int port = options.port;
  bool bound = port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0 : server.bind_to_port("127.0.0.1", port);
  if (!bound) {
    std::fprintf(stderr, "orbit-sandbox: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  std::fprintf(stderr, "orbit-sandbox: CA certificate %s\n", certs.ca.c_str());
  std::printf("orbit-sandbox listening on https://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  std::atomic<bool> done = false;
  std::thread stopper = StartStopper(server, signals, options.exit_after_seconds, done);
  bool ok = server.listen_after_bind();
  done = true;
  stopper.join();
  return ok ? 0 : 1;
}

}  // namespace pn::sandbox
