#include "cv-commands/cmds/tools.hpp"

#include "cv-commands/api/query.hpp"
#include "cv-commands/cmds/errors.hpp"
#include "cv-commands/cmds/plugin_modules.hpp"
#include "cv-commands/output/table_views.hpp"
#include "cv-commands/output/views_admin.hpp"

namespace cv::commands {

namespace {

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

Exit run_catalog_command(CatalogCommand command, CommandContext& ctx) {
  return std::visit(Overloaded{
                        [&](catalog_cmd::Search& a) { return search_catalog(a, ctx); },
                        [&](catalog_cmd::Show& a) { return show_catalog(a, ctx); },
                    },
                    static_cast<std::variant<catalog_cmd::Search, catalog_cmd::Show>&>(command));
}

}  // namespace cv::commands
