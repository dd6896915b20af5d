/*
 * Enrolls an agent on this host: builds the enroll request for the chosen kind, sends it to the
 * agent endpoint, and turns the answer into an environment text or into files. enroll_agent is the
 * entry. In order, it settles the host name and agent URL, reads the PEM inputs, and may keep an
 * earlier enrollment after a check request. Then it posts the enrollment, parses the JSON answer
 * and branches by kind. Vector and logstash go on to enroll_files.cpp. Telegraf and the own agent
 * get an environment text here, which is printed or written to --out.
 */
#include "cv-commands/cmds/enroll.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>

#include <fmt/format.h>

#include "cv-commands/agent_url.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/closures.hpp"
#include "cv-commands/cmds/enroll_files.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/paths.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

namespace {

// Sent as the "version" member of the own agent's enroll body only.
constexpr std::string_view kVersion = "1.0.0-rc.7";

// One enroll endpoint per agent kind, all below /agent/v1.
std::string_view enroll_path(EnrollAgentKind kind) {
  switch (kind) {
    case EnrollAgentKind::Telegraf: return "/agent/v1/telegraf/enroll";
    case EnrollAgentKind::Vector: return "/agent/v1/vector/enroll";
    case EnrollAgentKind::Logstash: return "/agent/v1/logstash/enroll";
    case EnrollAgentKind::CorvaneAgent: return "/agent/v1/corvane-agent/enroll";
  }
  return "";
}

/// The client certificate and key, only when both are given.
std::optional<ClientIdentity> client_identity(const CommandContext& ctx, const EnrollArgs& args) {
  if (!args.cert || !args.key) return std::nullopt;
  return ClientIdentity{resolve_cwd_path(ctx, *args.cert).string(), resolve_cwd_path(ctx, *args.key).string()};
}

// Turns a path option into text and keeps an absent option absent, so the body can send null for
// it.
std::optional<std::string> option_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return path->string();
}

// The arch, hostname and fixed "linux" os members go to every kind, and each kind adds its own
// members. An option that was not given is sent as JSON null rather than left out.
core::Json enroll_body(const CommandContext& ctx, const EnrollArgs& args, const std::string& host_name) {
  core::Json body{{"arch", local_arch()}, {"hostname", host_name}, {"os", "linux"}};
  auto or_null = [](const std::optional<std::string>& text) { return text ? core::Json(*text) : core::Json(nullptr); };
  switch (args.agent) {
    case EnrollAgentKind::Telegraf:
      // Telegraf gets absolute paths, resolved against ctx.cwd, while vector's ca_file goes as
      // typed.
      body["tls_cert"] = or_null(core::absolute_path_text(ctx.cwd, option_text(args.cert)));
      body["tls_key"] = or_null(core::absolute_path_text(ctx.cwd, option_text(args.key)));
      break;
    case EnrollAgentKind::Vector:
      body["ca_file"] = or_null(args.ca_cert);
      break;
    case EnrollAgentKind::Logstash:
      // Names the fixed path where enroll_logstash copies the CA, not the --ca-cert path.
      body["ca_file"] = args.ca_cert ? core::Json("/etc/logstash/corvane/ca.pem") : core::Json(nullptr);
      break;
    case EnrollAgentKind::CorvaneAgent:
      body["version"] = kVersion;
      break;
  }
  return body;
}

// --agent-url wins, and otherwise the URL is derived from the transport's server URL. With
// neither, the command fails before any request is sent.
core::Result<std::string> agent_url_of(const CommandContext& ctx, const EnrollArgs& args) {
  if (args.agent_url) return *args.agent_url;
  if (auto server = ctx.transport->server_url()) return default_agent_url(*server);
  return core::fail(no_agent_url_error());
}

/// A value placed into one line of an agent's environment file must stay
/// that one line: a line feed from the server would add variables of its
/// choosing (LD_PRELOAD=...).
core::Status check_line_value(std::string_view field, std::string_view value) {
  // Any control code point is refused, the line feed included.
  if (core::has_control_code_point(value)) return core::fail(line_value_error(field));
  return {};
}

/// The answer's values that the built environment texts hold.
core::Status check_answer_line_values(const core::Json& answer) {
  // A missing member is checked as "", which passes.
  for (std::string_view field : {"token", "instance_id"})
    CV_TRY(check_line_value(fmt::format("the enrollment response's {}", field),
                            core::text_member(answer, field).value_or("")));
  return {};
}

/// The reuse check: true when the old enrollment is kept (and reported).
core::Result<bool> keep_old_enrollment(CommandContext& ctx, const EnrollArgs& args, const std::string& agent_url,
                                       const std::string& host_name) {
  // Reached only with --out set, because enroll_agent tests args.out before calling.
  std::filesystem::path out = resolve_cwd_path(ctx, *args.out);
  auto old_text = read_text_file(out);
  // No readable old file means there is nothing to reuse, so a new enrollment follows.
  if (!old_text) return false;
  // For the own agent, an existing file is an error rather than a silent re-enrollment.
  if (args.agent == EnrollAgentKind::CorvaneAgent) return core::fail(reuse_unsupported_error());
  auto credential = stored_credential(args.agent, *old_text);
  if (!credential) return false;
  ApiRequest check;
  check.method = ApiMethod::GET;
  check.target = ApiTarget::agent(agent_url);
  // Logstash proves its id by fetching its pipeline under that id, with no bearer header. The
  // other kinds send the stored token and the client identity.
  if (args.agent == EnrollAgentKind::Logstash) {
    check.path = fmt::format("/agent/v1/logstash/{}/pipeline.conf", CV_TRY(encode_path_segment(*credential)));
  } else {
    check.path = args.agent == EnrollAgentKind::Telegraf ? "/agent/v1/telegraf/config" : "/agent/v1/vector/config";
    check.headers.emplace_back("authorization", "Bearer " + *credential);
    check.identity = client_identity(ctx, args);
  }
  ApiResponse answer = CV_TRY(execute_with_retries(*ctx.transport, std::move(check)));
  // 401 means the server no longer accepts the credential, so the command enrolls again. Any other
  // answer the retries return counts as still enrolled.
  if (answer.status == 401) return false;
  CV_TRY(write_out_line(ctx, fmt::format("{} is still enrolled; kept {}", core::shown_text(host_name),
                                              core::shown_text(out.string()))));
  return true;
}

}  // namespace

// The buffer is zeroed and gethostname gets one byte less than its size, so a truncated name still
// ends in a zero byte. A failure yields an empty host name.
std::string local_host_name() {
  char name[HOST_NAME_MAX + 1] = {0};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return core::utf8_lossy(name);
}

// A failed uname falls back to "x86_64". The machine field goes through utf8_lossy like the host
// name.
std::string local_arch() {
  struct utsname u {};
  if (::uname(&u) != 0) return "x86_64";
  return core::utf8_lossy(u.machine);
}

// Missing members become empty values. Callers run check_answer_line_values first, so no value can
// add a line.
std::string corvane_agent_env_text(const core::Json& answer, std::string_view agent_url) {
  return fmt::format("CORVANE_SERVER_URL={}\nCORVANE_AGENT_TOKEN={}\nCORVANE_INSTANCE_ID={}\n", agent_url,
                     core::text_member(answer, "token").value_or(""),
                     core::text_member(answer, "instance_id").value_or(""));
}

std::optional<std::string> stored_credential(EnrollAgentKind kind, std::string_view old_text) {
  std::optional<std::string> found;
  switch (kind) {
    case EnrollAgentKind::Telegraf:
      for (std::string_view line : core::split_lines(old_text))
        if (line.starts_with("TELEGRAF_CONTROLLER_TOKEN=")) {
          // 26 is the length of "TELEGRAF_CONTROLLER_TOKEN=", so only the value after it is taken,
          // trimmed. The first such line wins.
          found = std::string(core::trim_white_space(line.substr(26)));
          break;
        }
      break;
    case EnrollAgentKind::Vector: {
      constexpr std::string_view prefix = "Authorization = \"Bearer ";
      for (std::string_view line : core::split_lines(old_text)) {
        std::string_view trimmed = core::trim_white_space(line);
        if (!trimmed.starts_with(prefix)) continue;
        // For example, the line Authorization = "Bearer abc" yields abc once the closing quotes
        // are dropped.
        std::string_view token = trimmed.substr(prefix.size());
        while (token.ends_with('"')) token.remove_suffix(1);
        found = std::string(token);
        break;
      }
      break;
    }
    case EnrollAgentKind::Logstash:
      // The id is the cvl_ directory of the CORVANE_CONFIG_URL the logstash environment file
      // holds.
      if (auto url = config_url_from_env(old_text)) found = pipeline_dir_id(*url);
      break;
    case EnrollAgentKind::CorvaneAgent:
      break;
  }
  // An empty token counts as no credential, so no check request is sent with it.
  if (found && found->empty()) return std::nullopt;
  return found;
}

std::string enroll_summary(std::string_view host_name, const core::Json& answer, std::string_view written) {
  return fmt::format("enrolled {} as {}{}; wrote {}", core::shown_text(host_name),
                     core::shown_text(core::text_member(answer, "instance_id").value_or("")),
                     core::member_is_true(answer, "pending_approval") ? " (pending approval)" : "", written);
}

core::Status print_enroll_outcome(CommandContext& ctx, const core::Json& answer, std::string_view summary) {
  if (ctx.json) return print_json(ctx, answer);
  return write_out_line(ctx, summary);
}

core::Status enroll_agent(CommandContext& ctx, const EnrollArgs& args) {
  // Settles the host name and agent URL first. The URL check for the own agent, and the PEM reads,
  // fail before the server is asked to enroll anything.
  std::string host_name = args.hostname ? *args.hostname : local_host_name();
  std::string agent_url = CV_TRY(agent_url_of(ctx, args));
  // The own agent's file holds the agent URL: refused before enrolling.
  if (args.agent == EnrollAgentKind::CorvaneAgent) CV_TRY(check_line_value("the agent URL", agent_url));
  const EnrollInputs inputs = CV_TRY(read_enroll_inputs(ctx, args));
  // The reuse check runs only with both --reuse and --out. When it keeps the old file, nothing
  // more is sent or written.
  if (args.reuse && args.out && CV_TRY(keep_old_enrollment(ctx, args, agent_url, host_name))) return {};

  ApiRequest request;
  request.method = ApiMethod::POST;
  request.path = std::string(enroll_path(args.agent));
  request.target = ApiTarget::agent(agent_url);
  request.identity = client_identity(ctx, args);
  request = set_json_body(std::move(request), enroll_body(ctx, args, host_name));
  request.headers.emplace_back("authorization", "Bearer " + args.token);
  request.headers.emplace_back("accept", "application/json");
  // send_checked returns an error for an unsuccessful status, so only a successful body gets
  // parsed.
  ApiResponse response = CV_TRY(send_checked(*ctx.transport, std::move(request)));
  core::Json answer = CV_TRY(core::parse_json(response.body));

  std::string text;
  switch (args.agent) {
    // These two kinds write their own files or --out text and print their own outcome.
    case EnrollAgentKind::Vector: return enroll_vector(ctx, args, inputs, answer, host_name);
    case EnrollAgentKind::Logstash: return enroll_logstash(ctx, args, inputs, answer, host_name);
    case EnrollAgentKind::Telegraf: {
      // The server's own text is its to write whole; only a built one is checked.
      auto env = core::text_member(answer, "env");
      // When the server sends a whole "env" text, it is used unchecked. Only a text built from
      // token and instance_id is checked line by line.
      if (!env) CV_TRY(check_answer_line_values(answer));
      text = telegraf_env_text(env, answer);
      break;
    }
    case EnrollAgentKind::CorvaneAgent:
      CV_TRY(check_answer_line_values(answer));
      text = corvane_agent_env_text(answer, agent_url);
      break;
  }
  // The environment file, to be saved: written as it is (shown by the one
  // rule on a terminal).
  if (!args.out) return write_out_document(ctx, text);
  return write_out_file(ctx, args, answer, host_name, text);
}

// Shared by every kind's --out branch: the file is written 0640, then the JSON answer or the
// summary naming that path is printed.
core::Status write_out_file(CommandContext& ctx, const EnrollArgs& args, const core::Json& answer,
                            std::string_view host_name, std::string_view text) {
  std::filesystem::path out = resolve_cwd_path(ctx, *args.out);
  CV_TRY(write_enrollment_file(ctx, out, text));
  return print_enroll_outcome(ctx, answer, enroll_summary(host_name, answer, core::shown_text(out.string())));
}

}  // namespace cv::commands
