#include "cv-commands/cmds/mib.hpp"

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/utf8.hpp"
#include "cv-mib/compile.hpp"
#include "cv-mib/snmp_options.hpp"

namespace cv::commands {

namespace {

core::Json object_json(const mib::MibObject& o) {
  core::Json j = core::Json::object();
  j["name"] = o.name;
  j["module"] = o.module;
  j["oid"] = std::string(o.oid);
  j["kind"] = std::string(mib::mib_object_kind_text(o.kind));
  if (o.syntax) j["syntax"] = std::string(*o.syntax);
  if (o.access) j["access"] = std::string(*o.access);
  if (o.units) j["units"] = std::string(*o.units);
  if (!o.index.empty()) j["index"] = o.index;
  if (o.description) j["description"] = std::string(*o.description);
  return j;
}

core::Json compilation_json(const mib::MibCompilation& c, const std::vector<const mib::MibObject*>& selected) {
  core::Json objects = core::Json::array();
  for (const mib::MibObject* o : selected) objects.push_back(object_json(*o));
  core::Json unresolved = core::Json::array();
  for (const auto& u : c.unresolved) unresolved.push_back({{"name", u.name}, {"module", u.module}, {"parent", u.parent}});
  return {{"modules", c.modules}, {"objects", std::move(objects)}, {"unresolved", std::move(unresolved)}};
}

// The table is written as it is laid out: with every object of a large set
// it runs to megabytes, most of it padding.
core::Status write_object_table(CommandContext& ctx, const std::vector<const mib::MibObject*>& selected) {
  // Texts from the files go in as they are: the table printer shows them by
  // the one rule (core::shown_text; JSON keeps them).
  const auto cells = [&](std::size_t k, RowView& row) {
    const mib::MibObject& o = *selected[k];
    row.assign({o.name, o.oid, mib::mib_object_kind_text(o.kind), o.syntax.value_or(""), o.access.value_or(""),
                o.units.value_or("")});
  };
  return write_table({"NAME", "OID", "KIND", "SYNTAX", "ACCESS", "UNITS"}, selected.size(), cells,
                     [&](std::string_view piece) { return write_out_fmt(ctx, piece); });
}

}  // namespace

Exit run_mib_command(MibArgs args, CommandContext& ctx) {
  // Files are read one at a time into one buffer, and copied only when they
  // need decoding: the compiler keeps what it needs of each as it goes.
  // Descriptions are kept only for JSON, the one output that shows them.
  std::size_t text_bytes = 0;
  std::size_t largest = 0;
  for (const auto& file : args.files) {
    std::error_code ignored;  // a file that cannot be read fails below
    const auto size = std::filesystem::file_size(resolve_cwd_path(ctx, file), ignored);
    if (ignored) continue;
    text_bytes += size;
    largest = std::max<std::size_t>(largest, size);
  }
  mib::MibCompiler compiler({.descriptions = ctx.json, .text_bytes = text_bytes});
  std::string bytes;
  bytes.reserve(largest + 1);  // the reader asks for one byte more than the file
  std::string decoded;
  for (const auto& file : args.files) {
    const std::filesystem::path path = resolve_cwd_path(ctx, file);
    // The reader's error already reads "{path}: {reason}".
    CV_TRY(read_file_bytes_into(path, bytes));
    std::string_view text = bytes;
    if (!core::is_valid_utf8(bytes)) {
      decoded = core::utf8_lossy(bytes);
      text = decoded;
    }
    // Another kind of file given by mistake (telegraf.conf) would add
    // nothing and print an empty table.
    if (!compiler.add_file(file.string(), text))
      return std::unexpected(error_from_fmt("{}: no MIB module in the file", path.string()));
  }
  const mib::MibCompilation compilation = compiler.finish();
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
    CV_TRY(write_object_table(ctx, *selected));
  }
  return 0;
}

}  // namespace cv::commands
