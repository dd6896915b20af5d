// The first stage of the MIB compiler: a tolerant scanner of SMIv1/SMIv2
// module texts. It recognises module headers, the import list and object
// definitions with an object-identifier value, and skips everything else; it
// never reports an error.
//
// Tokens and definitions are views into the text (and the token list) they
// were read from: the compiler takes what it keeps of a file's definitions
// before it reads the next file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::mib {

enum class MibTokenKind : std::uint8_t { word, quoted, symbol };

/// 16 bytes: a file's token list is the largest thing the compiler holds.
/// A token is at most 4 GiB long.
class MibToken {
 public:
  MibToken() = default;
  MibToken(MibTokenKind kind, std::string_view text)
      : data_(text.data()), size_(static_cast<std::uint32_t>(text.size())), kind_(kind) {}

  MibTokenKind kind() const { return kind_; }
  std::string_view text() const { return {data_, size_}; }
  bool is_word(std::string_view w) const { return kind_ == MibTokenKind::word && text() == w; }
  bool is_symbol(std::string_view s) const { return kind_ == MibTokenKind::symbol && text() == s; }

 private:
  const char* data_ = "";
  std::uint32_t size_ = 0;
  MibTokenKind kind_ = MibTokenKind::word;
};

/// One recognised definition, in reading order.
struct MibDefinition {
  std::string_view module;
  std::string_view name;
  std::vector<std::uint32_t> arcs;
  /// The tokens between the macro name and "::=" (empty for an OBJECT
  /// IDENTIFIER assignment).
  std::span<const MibToken> clauses;
  std::optional<std::string_view> parent;
  /// "OBJECT IDENTIFIER" or one of the nine macro names.
  std::string_view macro;
  /// The value holds an arc outside 0..4294967295 (a negative one too): the
  /// definition cannot be numbered.
  bool arc_out_of_range = false;
};

/// A built-in root of the OID tree.
struct OidRoot {
  std::string_view name;
  std::string_view oid;
};

inline constexpr OidRoot oid_roots[] = {
    {"ccitt", "0"},
    {"iso", "1"},
    {"joint-iso-ccitt", "2"},
    {"zeroDotZero", "0.0"},
    {"org", "1.3"},
    {"dod", "1.3.6"},
    {"internet", "1.3.6.1"},
    {"directory", "1.3.6.1.1"},
    {"mgmt", "1.3.6.1.2"},
    {"mib-2", "1.3.6.1.2.1"},
    {"system", "1.3.6.1.2.1.1"},
    {"interfaces", "1.3.6.1.2.1.2"},
    {"transmission", "1.3.6.1.2.1.10"},
    {"experimental", "1.3.6.1.3"},
    {"private", "1.3.6.1.4"},
    {"enterprises", "1.3.6.1.4.1"},
    {"security", "1.3.6.1.5"},
    {"snmpV2", "1.3.6.1.6"},
    {"snmpDomains", "1.3.6.1.6.1"},
    {"snmpProxys", "1.3.6.1.6.2"},
    {"snmpModules", "1.3.6.1.6.3"},
};

/// The root of that name, or null.
const OidRoot* find_oid_root(std::string_view name);

/// The tokens of a decoded text. Quoted and word tokens are views into it.
std::vector<MibToken> tokenize_mib(std::string_view text);
/// The same into `out` (cleared first), reusing its buffer.
void tokenize_mib(std::string_view text, std::vector<MibToken>& out);

/// Appends the definitions and module names of one file's tokens. The
/// module of definitions before any "DEFINITIONS" header is the display
/// name; definitions refer to `display_name` and `tokens`, which must
/// outlive them.
void scan_definitions(std::string_view display_name, std::span<const MibToken> tokens,
                      std::vector<MibDefinition>& definitions, std::vector<std::string_view>& modules);

/// The tokens of the clause that `keyword` opens (the first occurrence, at
/// any nesting), up to the next stop word at depth 0; nothing when the
/// keyword does not occur.
std::optional<std::span<const MibToken>> find_clause(std::span<const MibToken> tokens, std::string_view keyword);
/// find_clause for several keywords in one pass: `clauses[k]` for
/// `keywords[k]`.
void find_clauses(std::span<const MibToken> tokens, std::span<const std::string_view> keywords,
                  std::span<std::optional<std::span<const MibToken>>> clauses);

/// The display text of a clause: "INTEGER { up(1), down(2) }",
/// "OCTET STRING (SIZE (0..255))".
std::string clause_text(std::span<const MibToken> clause);
/// The same into `out` (cleared first), reusing its buffer.
void clause_text(std::span<const MibToken> clause, std::string& out);

/// The words of an INDEX or AUGMENTS clause, without "IMPLIED".
std::vector<std::string> clause_names(std::span<const MibToken> clause);

}  // namespace cv::mib
