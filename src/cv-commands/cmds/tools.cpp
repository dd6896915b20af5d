#include "cv-commands/cmds/tools.hpp"

#include <set>
#include <thread>

#include "cv-commands/api/query.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/table_file.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/base64.hpp"
#include "cv-core/files.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/cmds/plugin_modules.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/table_views.hpp"
#include "cv-commands/output/views_admin.hpp"
#include "cv-commands/repeated_entries.hpp"

namespace cv::commands {

namespace {

using core::Json;

wasm::Clock& plugin_clock() {
  static wasm::Clock clock = [] { return std::chrono::system_clock::now(); };
  return clock;
}

core::Result<std::string> agent_version(CommandContext& ctx, const std::optional<std::string>& given,
                                        std::string_view kind) {
  if (given) return *given;
  return pick_agent_version(ctx, kind);
}

// The last component of a path as typed; empty for "..", "." and "/".
std::string last_component(const std::filesystem::path& typed) {
  std::string text = core::utf8_lossy(typed.native());
  while (text.size() > 1 && (text.ends_with('/') || text.ends_with("/."))) text.resize(text.size() - (text.ends_with('/') ? 1 : 2));
  auto slash = text.rfind('/');
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  return last == "." || last == ".." ? std::string() : last;
}

// The compiled-module directory, private to the user; none without an
// absolute cache directory.
core::Result<std::optional<std::filesystem::path>> compiled_module_dir(CommandContext& ctx) {
  auto dir = plugin_module_dir(ctx);
  if (!dir) {
    write_err_line(ctx,
                   "warning: no cache directory (neither XDG_CACHE_HOME nor HOME names an absolute directory); "
                   "plug-in modules are not cached");
    return std::nullopt;
  }
  auto compiled = *dir / "compiled";
  CV_TRY(make_private_cache_dir(compiled));
  return compiled;
}

// The plug-in run on a thread of its own, with the fixed limits.
template <class Reply, class Request, class Run>
core::Result<Reply> run_plugin(const std::optional<std::filesystem::path>& compiled_dir, const std::string& module,
                               Request request, Run run) {
  std::optional<wasm::PluginResult<Reply>> result;
  std::thread worker([&] {
    wasm::HostConfig config;
    config.compiled_dir = compiled_dir;
    auto host = wasm::PluginHost::create(config);
    if (!host) {
      result.emplace(std::unexpected(host.error()));
      return;
    }
    result.emplace(run(**host, module, std::move(request), plugin_clock()));
  });
  worker.join();
  if (!*result) return std::unexpected(wasm::plugin_error_to_error(result->error()));
  return std::move(**result);
}

std::string_view value_type_name(const Json& v) {
  if (v.is_boolean()) return "boolean";
  if (v.is_number_integer()) return "integer";
  if (v.is_number_float()) return "float";
  if (v.is_string()) return "string";
  return "other";
}

core::Result<std::vector<Json>> read_events(const std::filesystem::path& path) {
  std::string text = CV_TRY(read_text_file(path, wasm::kMaxRequestBytes));
  std::vector<Json> events;
  if (auto whole = core::read_json(text)) {
    if (whole->is_array()) {
      for (auto& e : *whole) events.push_back(std::move(e));
    } else {
      events.push_back(std::move(*whole));
    }
    return events;
  }
  std::string_view rest = text;
  for (std::size_t line_number = 1; !rest.empty(); ++line_number) {
    auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (core::trim_white_space(line).empty()) continue;
    auto event = core::read_json(line);
    if (!event) return std::unexpected(event_line_error(path.string(), line_number, event.error().text()));
    events.push_back(std::move(*event));
  }
  return events;
}

core::Result<std::string> catalog_version(CommandContext& ctx, core::AgentKind kind,
                                          const std::optional<std::string>& version) {
  if (version) return *version;
  return find_catalog_bundle(ctx, kind);
}

std::string kind_name(core::AgentKind kind) { return core::agent_kind_name(kind).get<std::string>(); }

Exit search_catalog(const catalog_cmd::Search& a, CommandContext& ctx) {
  std::string version = CV_TRY(catalog_version(ctx, a.kind, a.version));
  std::string path = "/api/v1/catalog/" + kind_name(a.kind) + "/";
  path += CV_TRY(api_path("{}/plugins", {version}));
  return run_call(ctx, Call::get(path_with_query(path, {{"q", a.query}})), table(table_views::catalog_search));
}

Exit show_catalog(const catalog_cmd::Show& a, CommandContext& ctx) {
  auto dot = a.plugin.find('.');
  if (dot == std::string::npos) return std::unexpected(plugin_ref_error());
  std::string section = a.plugin.substr(0, dot);
  std::string plugin = a.plugin.substr(dot + 1);
  std::string version = CV_TRY(catalog_version(ctx, a.kind, a.version));
  std::string path = "/api/v1/catalog/" + kind_name(a.kind) + "/" +
                     CV_TRY(api_path("{}/plugins/{}/{}", {version, section, plugin}));
  return run_call(ctx, Call::get(path), [&](CommandContext& c, const core::Json& answer) {
    return render_catalog_show(c, answer, a.kind, version);
  });
}

}  // namespace

void set_plugin_clock(wasm::Clock clock) { plugin_clock() = std::move(clock); }

Json summarize_parsed_metrics(const std::vector<wasm::SampleResult>& results) {
  std::uint64_t metrics = 0, errors = 0;
  std::set<std::string> tag_keys;
  FieldTypeMap field_types;
  for (const auto& r : results) {
    if (r.error) ++errors;
    for (const auto& m : r.metrics) {
      ++metrics;
      for (const auto& [k, v] : m.tags) tag_keys.insert(k);
      for (const auto& [k, v] : m.fields) field_types[k].insert(std::string(value_type_name(v)));
    }
  }
  Json tags = Json::array(), fields = Json::array(), conflicts = Json::object();
  for (const auto& k : tag_keys) tags.push_back(k);
  for (const auto& [k, types] : field_types) fields.push_back(k);
  for (const auto& [field, types] : type_conflict_entries(field_types)) {
    Json list = Json::array();
    for (const auto& t : *types) list.push_back(t);
    conflicts[*field] = std::move(list);
  }
  return Json{{"metrics", metrics}, {"tag_keys", std::move(tags)}, {"field_keys", std::move(fields)},
              {"type_conflicts", std::move(conflicts)}, {"errors", errors}};
}

Exit run_telegraf_parse_command(TelegrafParseArgs args, CommandContext& ctx) {
  std::string version = CV_TRY(agent_version(ctx, args.version, "telegraf"));
  wasm::TelegrafParseRequest request;
  // No file can be larger than the request that carries it.
  request.config_toml = CV_TRY(read_text_file(resolve_cwd_path(ctx, args.config), wasm::kMaxRequestBytes));
  for (const auto& sample : args.samples) {
    std::string bytes = CV_TRY(read_file_bytes(resolve_cwd_path(ctx, sample), wasm::kMaxRequestBytes));
    request.samples.push_back({last_component(sample), core::base64_encode(bytes)});
  }
  std::string module_name = args.parser == "parquet" ? "parsers-parquet" : "parsers";
  std::string module = CV_TRY(fetch_plugin_module(ctx, "telegraf", version, module_name));
  request.parser = std::move(args.parser);
  request.metric_name = std::move(args.metric_name);
  request.default_time = std::move(args.time);
  auto compiled = CV_TRY(compiled_module_dir(ctx));
  wasm::TelegrafParseResponse reply =
      CV_TRY(run_plugin<wasm::TelegrafParseResponse>(compiled, module, std::move(request), wasm::run_telegraf_parser));
  Json summary = summarize_parsed_metrics(reply.results);
  bool failed = summary["errors"].get<std::uint64_t>() > 0;
  if (ctx.json) {
    Json out = wasm::serialize_telegraf_response(reply);
    out["summary"] = std::move(summary);
    CV_TRY(print_json(ctx, out));
    return failed ? 3 : 0;
  }
  // The plug-in's texts reach the terminal by the one rule
  // (core::shown_text); its line protocol keeps its lines.
  const auto shown = [](std::string_view t) { return core::shown_text(t); };
  std::string text;
  for (const auto& r : reply.results) {
    text += fmt::format("# {}\n", shown(r.sample));
    append_shown_lines(text, r.line_protocol);
    if (!r.line_protocol.empty() && !r.line_protocol.ends_with('\n')) text += '\n';
    for (const auto& w : r.warnings) text += fmt::format("# warning: {}\n", shown(w));
    if (r.error) text += fmt::format("# error: {}\n", shown(*r.error));
  }
  text += fmt::format("# telegraf {}: {} metric(s); tags: {}; fields: {}\n", shown(reply.telegraf_version),
                      core::json_compact(summary["metrics"]), cell_text(summary["tag_keys"]), cell_text(summary["field_keys"]));
  for (const auto& [field, types] : summary["type_conflicts"].items())
    text += fmt::format("# type conflict: {} is {}\n", shown(field), cell_text(types));
  CV_TRY(write_out_fmt(ctx, text));
  return failed ? 3 : 0;
}

Exit run_vector_vrl_command(VectorVrlArgs args, CommandContext& ctx) {
  std::string version = CV_TRY(agent_version(ctx, args.version, "vector"));
  wasm::VrlRequest request;
  request.program = CV_TRY(read_text_file(resolve_cwd_path(ctx, args.program), wasm::kMaxRequestBytes));
  for (const auto& file : args.events) {
    auto events = CV_TRY(read_events(resolve_cwd_path(ctx, file)));
    for (auto& e : events) request.events.push_back(std::move(e));
  }
  for (const auto& table : args.tables) {
    auto eq = table.find('=');
    if (eq == std::string::npos) return std::unexpected(table_option_error(table));
    std::string text = CV_TRY(read_text_file(resolve_cwd_path(ctx, table.substr(eq + 1)), wasm::kMaxRequestBytes));
    auto rows = parse_json_or_lines_table(text);
    if (!rows) return std::unexpected(table_file_error(table, rows.error()));
    request.enrichment_tables.insert_or_assign(table.substr(0, eq), std::move(*rows));
  }
  std::string module = CV_TRY(fetch_plugin_module(ctx, "vector", version, "vrl"));
  request.default_time = std::move(args.time);
  request.timezone = std::move(args.timezone);
  auto compiled = CV_TRY(compiled_module_dir(ctx));
  wasm::VrlResponse reply = CV_TRY(run_plugin<wasm::VrlResponse>(compiled, module, std::move(request), wasm::run_vrl_program));
  std::size_t errors = 0;
  for (const auto& r : reply.results) errors += r.error.has_value();
  std::uint8_t code = reply.compiled && errors == 0 ? 0 : 3;
  if (ctx.json) {
    CV_TRY(print_json(ctx, wasm::serialize_vrl_response(reply)));
    return code;
  }
  const auto shown = [](std::string_view t) { return core::shown_text(t); };
  std::string text;
  append_shown_lines(text, reply.diagnostics_text);
  for (const auto& r : reply.results) {
    if (r.dropped) text += "# dropped (abort)\n";
    else if (r.output) text += shown(core::json_compact(*r.output)) + "\n";
    if (r.error) text += fmt::format("# error: {}\n", shown(*r.error));
  }
  text += fmt::format("# vector {} (vrl {}): {} event(s), {} error(s)\n", shown(reply.vector_version),
                      shown(reply.vrl_version), reply.results.size(), errors);
  CV_TRY(write_out_fmt(ctx, text));
  return code;
}

Exit run_catalog_command(CatalogCommand command, CommandContext& ctx) {
  return std::visit(Overloaded{
                        [&](catalog_cmd::Search& a) { return search_catalog(a, ctx); },
                        [&](catalog_cmd::Show& a) { return show_catalog(a, ctx); },
                    },
                    static_cast<std::variant<catalog_cmd::Search, catalog_cmd::Show>&>(command));
}

}  // namespace cv::commands
