/*
 * Runs the `trust-anchor` and `zone` commands. Each function visits its command variant and makes
 * one REST call through run_call, which also decides how the answer is shown. List sends a GET and
 * shows a table; create POSTs a JSON body and prints a line from the answer; delete turns its
 * argument into an id with resolve_id_in_list, then sends a DELETE.
 */
#include "cv-commands/cmds/trust.hpp"

#include <fmt/format.h>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/lookups.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_generic.hpp"

namespace cv::commands {

namespace {

using core::Json;

// These collection paths serve list, create and delete's name lookup; the delete paths repeat the
// same prefix as literals in their api_path formats, so both must change together.
constexpr std::string_view kTrustAnchors = "/api/v1/trust-anchors";
constexpr std::string_view kZones = "/api/v1/network-zones";

}  // namespace

Exit run_trust_anchor_command(TrustAnchorCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const trust_anchor_cmd::List&) {
            return run_call(ctx, Call::get(std::string(kTrustAnchors)), table(table_views::trust_anchor_list));
          },
          [&](const trust_anchor_cmd::Create& a) -> Exit {
            // Sent whole and unparsed: the server reads the certificates.
            std::string pem = CV_TRY(read_pem_option_file(resolve_cwd_path(ctx, a.ca_cert)));
            // Options not given go out as JSON null rather than being left out, as the create test
            // expects.
            Json body = {{"ca_pem", std::move(pem)},
                         {"crl_url", text_or_null(a.crl_url)},
                         {"host_mapping", text_or_null(a.host_mapping)},
                         {"name", a.name}};
            return run_call(ctx, Call::post(std::string(kTrustAnchors), std::move(body)),
                            [&](CommandContext& c, const Json& answer) {
                              return render_done(c, answer,
                                                 fmt::format("created trust anchor {} ({})", a.name, cell_at(answer, "id")));
                            });
          },
          [&](const trust_anchor_cmd::Delete& a) -> Exit {
            // A UUID argument is used as it stands; any other is looked up by name, and an unknown
            // one fails before a DELETE is sent.
            std::string id = CV_TRY(resolve_id_in_list(ctx, kTrustAnchors, "name", a.id));
            auto path = CV_TRY(api_path("/api/v1/trust-anchors/{}", {id}));
            return run_call(ctx, Call::del(path), ok_line(fmt::format("deleted trust anchor {}", id)));
          },
      },
      command);
}

Exit run_zone_command(ZoneCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const zone_cmd::List&) { return run_call(ctx, Call::get(std::string(kZones)), table(table_views::zone_list)); },
          [&](const zone_cmd::Create& a) -> Exit {
            // Labels are parsed before any request. A later duplicate key wins, and only the first
            // = splits, so tier=a=b gives tier "a=b".
            auto labels = CV_TRY(parse_key_value_pairs(a.labels));
            Json body = {{"cidr", a.cidr}, {"labels", Json(labels)}};
            return run_call(ctx, Call::post(std::string(kZones), std::move(body)), [](CommandContext& c, const Json& answer) {
              return render_done(c, answer,
                                 fmt::format("created zone {} ({})", cell_at(answer, "cidr"), cell_at(answer, "id")));
            });
          },
          [&](const zone_cmd::Delete& a) -> Exit {
            std::string id = CV_TRY(resolve_id_in_list(ctx, kZones, "cidr", a.id));
            auto path = CV_TRY(api_path("/api/v1/network-zones/{}", {id}));
            return run_call(ctx, Call::del(path), ok_line(fmt::format("deleted zone {}", id)));
          },
      },
      command);
}

}  // namespace cv::commands
