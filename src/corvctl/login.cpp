#include "corvctl/login.hpp"

#include <fmt/format.h>

#include "corvctl/curl_api.hpp"
#include "corvctl/report.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/terminal.hpp"
#include "cv-core/text.hpp"
#include "cv-core/url.hpp"
#include "cv-core/utf8.hpp"

namespace cv::corvctl {
namespace {

using core::Json;

core::Status require_utf8(std::string_view text) {
  if (core::utf8_lossy(text) != text) return core::fail("stream did not contain valid UTF-8");
  return {};
}

std::optional<std::string> text_at(const Json& value, std::initializer_list<const char*> keys) {
  const Json* v = &value;
  for (const char* k : keys) {
    if (!v->is_object()) return std::nullopt;
    auto it = v->find(k);
    if (it == v->end()) return std::nullopt;
    v = &*it;
  }
  if (!v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

core::Result<std::string> prompt_line(ProcessIo& io, std::string_view prompt) {
  if (io.stdin_is_terminal) {
    CV_TRY(io.stderr_writer->write_all(prompt));
    CV_TRY(io.stderr_writer->flush());
    std::optional<std::string> line;
    {
      core::EchoOff quiet;
      line = CV_TRY(io.stdin_reader->read_line());
    }
    CV_TRY(io.stderr_writer->write_all("\n"));
    std::string text = line.value_or("");
    CV_TRY(require_utf8(text));
    return std::string(core::trim_white_space(text));
  }
  std::string all = CV_TRY(io.stdin_reader->read_to_end());
  CV_TRY(require_utf8(all));
  std::string_view first = all;
  if (auto nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
  if (first.ends_with('\r')) first.remove_suffix(1);
  return std::string(core::trim_white_space(first));
}

std::string context_name_from_server(const std::string& server) {
  auto loaded = load_curl();
  if (!loaded) return server;
  const CurlApi& curl = **loaded;
  CURLU* url = curl.url();
  if (!url) return server;
  std::string name = server;
  if (curl.url_set(url, CURLUPART_URL, server.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* host = nullptr;
    if (curl.url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host) {
      name = host;
      // Host names compare without case; the context is named in lower case.
      name = core::ascii_lowercase(name);
    }
    curl.free(host);
  }
  curl.url_cleanup(url);
  return name;
}

core::Status run_login(const commands::LoginArgs& args, ProcessIo& io, const EnvOverrides& env,
                       const TransportFactory& make_transport) {
  const std::string server(core::trim_end_char(args.server, '/'));
  if (server.empty() || !(server.starts_with("https://") || server.starts_with("http://")))
    return core::fail(core::usage_error("--server must be an http(s) URL"));

  std::string token = CV_TRY(prompt_line(io, fmt::format("API token ({}\u2026): ", kApiTokenPrefix)));
  if (!token.starts_with(kApiTokenPrefix))
    return core::fail(core::usage_error(fmt::format("an API token starts with {}", kApiTokenPrefix)));

  std::optional<std::filesystem::path> ca_cert;
  if (args.ca_cert) {
    if (args.ca_cert->empty()) return core::fail("cannot make an empty path absolute");
    ca_cert = args.ca_cert->is_absolute() ? *args.ca_cert : io.cwd / *args.ca_cert;
  } else {
    ca_cert = env.ca_cert;
  }

  commands::TransportHandle client = CV_TRY(make_transport(server, token, ca_cert));
  commands::ApiRequest request;
  request.path = "/api/v1/me";
  core::Result<commands::ApiResponse> answer = commands::send_checked(*client, std::move(request));
  core::Result<Json> me = answer ? commands::answer_json(answer->body) : std::unexpected(answer.error());
  if (!me) {
    std::string why = me.error().full();
    if (why.find("certificate") != std::string::npos || why.find("UnknownIssuer") != std::string::npos)
      return core::failf(
          "cannot reach {} over TLS: {}\nIf the server uses a private CA, pass it with --ca-cert FILE (or "
          "CORVCTL_CA_CERT).",
          core::shown_url(server), why);
    // No answer at all (a refused connection, a time-out) says nothing of
    // the token.
    if (!answer && !answer.error().find<commands::ApiError>())
      return core::failf("cannot reach {}: {}", core::shown_url(server), why);
    return core::failf("{} did not accept the token: {}", core::shown_url(server), why);
  }

  std::string name = args.name ? *args.name : context_name_from_server(server);
  Config config = CV_TRY(load_config(env.config_path));
  put_context(config, name, Ctx{server, std::move(token), std::move(ca_cert)});
  CV_TRY(save_config(config, env.config_path));

  // The display name and the tenant are the server's texts.
  std::string tenant;
  if (auto slug = text_at(*me, {"tenant", "slug"})) tenant = fmt::format(" in tenant {}", core::shown_text(*slug));
  else if (me->is_object() && me->value("platform", Json()) == Json(true)) tenant = " on the platform";
  return commands::write_text_to(
      *io.stdout_writer, fmt::format("logged in to {} as {}{}; context {}\n", core::shown_url(server),
                                     core::shown_text(text_at(*me, {"display_name"}).value_or("?")), tenant,
                                     core::shown_text(name)));
}

core::Status run_context_command(const commands::ContextCommand& command, ProcessIo& io, const EnvOverrides& env,
                                 bool json) {
  Config config = CV_TRY(load_config(env.config_path));
  if (std::holds_alternative<commands::context_cmd::List>(command)) {
    if (json) {
      Json list = Json::array();
      for (const auto& [name, ctx] : config.contexts)
        list.push_back({{"name", name}, {"server", core::shown_url(ctx.server)}, {"current", config.current == name}});
      return commands::print_json_to(*io.stdout_writer, list);
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, ctx] : config.contexts)
      rows.push_back({config.current == name ? "*" : "", name, core::shown_url(ctx.server)});
    return commands::write_text_to(*io.stdout_writer, commands::format_table({"CURRENT", "NAME", "SERVER"}, rows));
  }
  const std::string& name = std::get<commands::context_cmd::Use>(command).name;
  if (!config.contexts.contains(name)) return core::fail(no_context_error(name));
  config.current = name;
  CV_TRY(save_config(config, env.config_path));
  return commands::write_text_to(*io.stdout_writer, fmt::format("using context {}\n", core::shown_text(name)));
}

}  // namespace cv::corvctl
