#include "cv-commands/cmds/mib.hpp"

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/errors.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-mib/compile.hpp"
#include "cv-mib/snmp_options.hpp"

namespace cv::commands {

namespace {

core::Json object_json(const mib::MibObject& o) {
  core::Json j = core::Json::object();
  j["name"] = o.name;
  j["module"] = o.module;
  j["oid"] = o.oid;
  j["kind"] = std::string(mib::mib_object_kind_text(o.kind));
  if (o.syntax) j["syntax"] = *o.syntax;
  if (o.access) j["access"] = *o.access;
  if (o.units) j["units"] = *o.units;
  if (!o.index.empty()) j["index"] = o.index;
  if (o.description) j["description"] = *o.description;
  return j;
}

core::Json compilation_json(const mib::MibCompilation& c, const std::vector<const mib::MibObject*>& selected) {
  core::Json objects = core::Json::array();
  for (const mib::MibObject* o : selected) objects.push_back(object_json(*o));
  core::Json unresolved = core::Json::array();
  for (const auto& u : c.unresolved) unresolved.push_back({{"name", u.name}, {"module", u.module}, {"parent", u.parent}});
  return {{"modules", c.modules}, {"objects", std::move(objects)}, {"unresolved", std::move(unresolved)}};
}

std::string object_table(const std::vector<const mib::MibObject*>& selected) {
  // Cells are one line each: texts from the files lose their control
  // characters here (JSON keeps them).
  const auto cell = [](const std::optional<std::string>& text) {
    return text ? mib::without_control_characters(*text) : std::string();
  };
  std::vector<Row> rows;
  rows.reserve(selected.size());
  for (const mib::MibObject* o : selected)
    rows.push_back({mib::without_control_characters(o->name), o->oid, std::string(mib::mib_object_kind_text(o->kind)),
                    cell(o->syntax), cell(o->access), cell(o->units)});
  return format_table({"NAME", "OID", "KIND", "SYNTAX", "ACCESS", "UNITS"}, rows);
}

}  // namespace

Exit run_mib_command(MibArgs args, CommandContext& ctx) {
  std::vector<mib::MibFile> files;
  files.reserve(args.files.size());
  for (const auto& file : args.files) {
    // The reader's error already reads "{path}: {reason}".
    std::string bytes = CV_TRY(read_file_bytes(resolve_cwd_path(ctx, file)));
    files.push_back({file.string(), core::utf8_lossy(bytes)});
  }
  const mib::MibCompilation compilation = mib::parse_mib_modules(files);
  auto selected = mib::select_mib_objects(compilation, args.objects);
  if (!selected) return std::unexpected(joined_messages_error(selected.error().message()));
  std::optional<std::string> options;
  if (args.telegraf) {
    if (args.objects.empty()) return std::unexpected(error_from_fmt("--telegraf needs --object NAME"));
    auto text = mib::render_snmp_options(compilation, args.objects, args.instance);
    if (!text) return std::unexpected(joined_messages_error(text.error().message()));
    options = std::move(*text);
  }
  for (const auto& u : compilation.unresolved) write_err_line(ctx, mib::unresolved_line(u));

  if (ctx.json) {
    core::Json out = compilation_json(compilation, *selected);
    if (options) out["telegraf"] = std::move(*options);
    CV_TRY(print_json(ctx, out));
  } else if (options) {
    CV_TRY(write_out_fmt(ctx, *options));
  } else {
    CV_TRY(write_out_fmt(ctx, object_table(*selected)));
  }
  return 0;
}

}  // namespace cv::commands
