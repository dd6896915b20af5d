/*
 * Maps spec kinds and agent kinds to and from their texts through tables indexed by enum value,
 * gives each spec kind its directory, and checks object names per kind. Parsing scans every kind
 * in order and compares exactly, so case and spaces matter.
 */
#include "cv-core/kinds.hpp"

#include "cv-core/text.hpp"

namespace cv::core {
namespace {

struct KindInfo {
  std::string_view text;
  std::string_view directory;
};

// Rows are indexed by the SpecKind value, so they must stay in enum order; ApprovalPolicy, the
// eighth row, is value 7.
constexpr KindInfo kind_info[] = {
    {"Layer", "layers/"},
    {"Route", "routes/"},
    {"Secret", "secrets/"},
    {"Journey", "journeys/"},
    {"Usage", "usage/"},
    {"Workload", "workloads/"},
    {"RolloutPolicy", "policies/rollout/"},
    {"ApprovalPolicy", "policies/approval/"},
    {"Settings", "settings/"},
    {"Placement", "placements/"},
    {"Template", "templates/"},
    {"Targets", "targets/"},
    {"Pipeline", "pipelines/"},
    {"Attachment", "attachments/"},
};


}  // namespace

std::string_view spec_kind_text(SpecKind kind) { return kind_info[static_cast<int>(kind)].text; }

std::string_view spec_kind_directory(SpecKind kind) { return kind_info[static_cast<int>(kind)].directory; }

Result<SpecKind> parse_spec_kind(std::string_view text) {
  for (SpecKind k : all_spec_kinds)
    if (spec_kind_text(k) == text) return k;
  return fail("unknown SpecKind " + quote_text(text));
}

std::string_view agent_kind_text(AgentKind kind) { return agent_kind_texts[static_cast<int>(kind)]; }

Result<AgentKind> parse_agent_kind(std::string_view text) {
  for (AgentKind k : all_agent_kinds)
    if (agent_kind_text(k) == text) return k;
  return fail("unknown AgentKind " + quote_text(text));
}

Json agent_kind_name(AgentKind kind) { return Json(std::string(agent_kind_text(kind))); }

bool is_valid_name(SpecKind kind, std::string_view name) {
  if (name.empty()) return false;
  // Secret names have no length limit and may mix cases, so a 1000-byte name passes.
  if (kind == SpecKind::Secret) {
    for (char c : name)
      if (!(is_ascii_alnum(c) || c == '_')) return false;
    return true;
  }
  if (name.size() > 253) return false;
  for (char c : name)
    if (!(is_ascii_lower_or_digit(c) || c == '-' || c == '.')) return false;
  // Only the two ends must be a letter or digit, so inner runs such as "a..b" or "a.-b" are
  // accepted. The empty name was rejected above, so front() and back() exist.
  return is_ascii_lower_or_digit(name.front()) && is_ascii_lower_or_digit(name.back());
}

std::vector<std::string> agent_kind_names(const std::vector<AgentKind>& kinds) {
  std::vector<std::string> out;
  for (auto k : kinds) out.emplace_back(agent_kind_text(k));
  return out;
}

}  // namespace cv::core
