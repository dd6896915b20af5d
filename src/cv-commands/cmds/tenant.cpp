#include "cv-commands/cmds/tenant.hpp"

#include <fmt/format.h>

#include "cv-commands/api/requests.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/lookups.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_admin.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

using core::Json;

// A catalog bundle carries plug-in modules of tens of MiB each, far past
// the bound of a definition file; it is sent from memory as it is stored.
constexpr std::size_t kMaxCatalogBundleBytes = std::size_t{1} << 30;

Exit platform_tenant(const PlatformTenantCommand& command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const platform_tenant_cmd::List&) {
            return run_call(ctx, Call::get_all("/api/v1/platform/tenants"), table(table_views::platform_tenant_list));
          },
          [&](const platform_tenant_cmd::Show& a) -> Exit {
            std::string id = CV_TRY(resolve_tenant_id(ctx, a.tenant));
            auto path = CV_TRY(api_path("/api/v1/platform/tenants/{}", {id}));
            return run_call(ctx, Call::get(path), render_object_fields);
          },
          [&](const platform_tenant_cmd::Update& a) -> Exit {
            // The tenant first: one that does not resolve is reported even
            // when the file is unreadable.
            std::string id = CV_TRY(resolve_tenant_id(ctx, a.tenant));
            Json patch = CV_TRY(read_json_file(resolve_cwd_path(ctx, a.file)));
            auto path = CV_TRY(api_path("/api/v1/platform/tenants/{}", {id}));
            return run_call(ctx, Call::patch(path, std::move(patch)), done_line(fmt::format("updated tenant {}", a.tenant)));
          },
          [&](const platform_tenant_cmd::Delete& a) -> Exit {
            std::string id = CV_TRY(resolve_tenant_id(ctx, a.tenant));
            auto path = CV_TRY(api_path("/api/v1/platform/tenants/{}", {id}));
            // The deletion runs on; the client does not wait for it.
            return run_call(ctx, Call::del(path), done_line(fmt::format("deleting tenant {}", a.tenant)));
          },
      },
      command);
}

/// Uploads a signed catalogue bundle as it is stored (the server checks the
/// signature) and follows the import to its end unless --no-wait.
Exit catalog_import(const platform_catalog_cmd::Import& a, CommandContext& ctx) {
  const auto file = resolve_cwd_path(ctx, a.file);
  std::string bytes = CV_TRY(read_file_bytes(file, kMaxCatalogBundleBytes));
  ApiRequest request = request_new(ApiMethod::POST, "/api/v1/platform/catalog/bundles");
  request.body = std::move(bytes);
  request = request_param_str(std::move(request), "content-type", "application/octet-stream");
  ApiResponse response = CV_TRY(send_checked(*ctx.transport, std::move(request)));
  Json answer = CV_TRY(answer_json(response.body));

  const Json& op_id = member(answer, "id");
  if (response.status == 202 && !ctx.no_wait && op_id.is_string()) {
    answer = CV_TRY(wait_for_operation(ctx, answer));
    // A failed import is no success: the operation is shown with JSON
    // output, and the command ends with an error either way.
    if (text_at(answer, "state") == "failed") {
      if (ctx.json) CV_TRY(print_json(ctx, answer));
      const Json& error = member(answer, "error");
      if (error.is_null()) return core::failf("importing {} failed", core::shown_text(file.string()));
      return core::failf("importing {} failed: {}", core::shown_text(file.string()), cell_text(error));
    }
  }
  return finish(ctx, answer, done_line(fmt::format("imported {}", core::shown_text(file.string()))));
}

}  // namespace

Exit run_tenant_command(TenantCommand command, CommandContext& ctx) {
  return std::visit(Overloaded{
                        [&](const tenant_cmd::Show&) { return run_call(ctx, Call::get("/api/v1/tenant"), render_tenant_show); },
                    },
                    command);
}

Exit run_platform_command(PlatformCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const platform_cmd::Tenant& a) { return platform_tenant(a.command, ctx); },
          [&](const platform_cmd::Catalog& a) {
            return std::visit(
                Overloaded{[&](const platform_catalog_cmd::Import& i) { return catalog_import(i, ctx); }}, a.command);
          },
          [&](const platform_cmd::Audit& a) -> Exit {
            std::optional<std::string> tenant_id;
            if (a.tenant) tenant_id = CV_TRY(resolve_tenant_id(ctx, *a.tenant));
            auto path = path_with_query("/api/v1/platform/audit/events", {{"tenant_id", tenant_id}, {"action", a.action}});
            return run_call(ctx, Call::get_all(path), table(table_views::audit_events));
          },
      },
      command);
}

}  // namespace cv::commands
