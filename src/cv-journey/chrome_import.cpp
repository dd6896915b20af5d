#include "cv-journey/chrome_import.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "cv-core/json_values.hpp"
#include "cv-core/kinds.hpp"
#include "cv-core/text.hpp"
#include "cv-core/url.hpp"
#include "cv-core/utf8.hpp"
#include "cv-journey/locator.hpp"
#include "cv-journey/selectors.hpp"
#include "cv-spec/canonical.hpp"
#include "cv-spec/document.hpp"
#include "cv-spec/objects/journey.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::journey {

namespace {

using core::Json;

constexpr std::string_view kTodo = "// TODO(import): ";

// The script is one string of the journey file.
constexpr std::size_t kMaxScriptBytes = spec::max_spec_string_bytes;

// Words whose presence in what a step says about its field marks the
// values it carries as a password.
constexpr std::array<std::string_view, 7> kPasswordWords{"password", "passwort", "passwd", "pwd",
                                                         "kennwort", "mot de passe", "contraseña"};

// Words that, among the words of the texts naming a step's field (its
// selectors), mark the field as one for a secret: short words that as parts
// of other words ("compass", "shipping", "footprint") mean nothing, so they
// count only as words of their own.
constexpr std::array<std::string_view, 5> kSecretFieldWords{"pass", "pin", "otp", "secret", "passcode"};

// Members of a recorded step that say where it runs, how long it waits and
// what it expects to follow, never what is typed.
constexpr std::array<std::string_view, 4> kPlaceMembers{"target", "frame", "timeout", "assertedEvents"};

std::string js_string(std::string_view text) {
  std::string out;
  core::append_json_string(out, text);
  return out;
}

// JavaScript ends a "//" comment at LF, CR, U+2028 and U+2029; written
// raw, the rest of a recorded text would run as code.
std::string comment_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The bytes of the keys and strings of a value: what its JSON text holds at
// least, counted without writing it. A URL member's text is left out: the
// credentials it may hold are dropped before it is written.
std::size_t text_bytes(const Json& value) {
  std::size_t n = 0;
  if (value.is_string()) {
    n = value.get_ref<const std::string&>().size();
  } else if (value.is_array()) {
    for (const auto& e : value) n += text_bytes(e);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      n += it.key().size() + (it.key() == "url" && it->is_string() ? 0 : text_bytes(*it));
  }
  return n;
}

// A JSON integer above 0 that fits 64 unsigned bits.
std::optional<std::uint64_t> positive_integer(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    return n > 0 ? std::optional(n) : std::nullopt;
  }
  const auto n = value->get<std::int64_t>();
  return n > 0 ? std::optional(static_cast<std::uint64_t>(n)) : std::nullopt;
}

// Views into the recording: a recorded text may be long, and is measured
// before it is copied.
struct NavigationEvent {
  std::optional<std::string_view> url;
  std::optional<std::string_view> title;
};

// The first asserted event of type "navigation".
std::optional<NavigationEvent> navigation_event(const Json& step) {
  const Json* events = core::find_member(step, "assertedEvents");
  if (events == nullptr || !events->is_array()) return std::nullopt;
  for (const auto& e : *events) {
    if (core::text_member_view(e, "type") != "navigation") continue;
    NavigationEvent event;
    if (auto url = core::text_member_view(e, "url"); url && !url->empty()) event.url = url;
    if (auto title = core::text_member_view(e, "title")) {
      const auto trimmed = core::trim_white_space(*title);
      if (!trimmed.empty()) event.title = trimmed;
    }
    return event;
  }
  return std::nullopt;
}

bool in_top_page(const Json& step) {
  const auto target = core::text_member_view(step, "target");
  const Json* frame = core::find_member(step, "frame");
  return (!target || *target == "main") && (frame == nullptr || !frame->is_array() || frame->empty());
}

// Whether `text` holds `word` (lower-case ASCII) once ASCII-lower-cased,
// looked for where it stands: a recorded text may be long.
bool holds_ignoring_ascii_case(std::string_view text, std::string_view word) {
  return !std::ranges::search(text, word, [](char a, char b) { return core::ascii_lower(a) == b; }).empty();
}

// Whether a text holds a password word, compared without regard to case.
// ASCII text (nearly every recorded text) is searched where it stands;
// other text in its lower-case form, in which letters of other scripts may
// become ASCII ones (the Kelvin sign a "k"), made a piece at a time (cut
// between characters) after the end of the piece before, where a word may
// begin.
bool holds_password_word(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::ranges::any_of(kPasswordWords, [&](std::string_view word) { return holds_ignoring_ascii_case(text, word); });
  constexpr std::size_t kPiece = 64 << 10;
  constexpr std::size_t kCarried = std::ranges::max(kPasswordWords, {}, &std::string_view::size).size() - 1;
  std::string lowered;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + kPiece);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    lowered += core::utf8_to_lower(text.substr(at, end - at));
    if (std::ranges::any_of(kPasswordWords, [&](std::string_view word) { return lowered.find(word) != std::string::npos; }))
      return true;
    lowered.erase(0, lowered.size() - std::min(lowered.size(), kCarried));
    at = end;
  }
  return false;
}

// Whether a password word stands in a key or a text of a value (numbers,
// booleans and null hold none); no word of it crosses from one to another.
bool mentions_password_word(const Json& value) {
  if (value.is_string()) return holds_password_word(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      if (holds_password_word(it.key()) || mentions_password_word(*it)) return true;
  } else if (value.is_array()) {
    for (const auto& e : value)
      if (mentions_password_word(e)) return true;
  }
  return false;
}

// A member that names the field rather than carrying a value into it.
bool names_a_selector(std::string_view key) { return holds_ignoring_ascii_case(key, "selector"); }

// Whether a text holds one of the secret field words as a word of its own:
// words are runs of letters and digits, split also where a lower-case
// letter meets an upper-case one ("loginSecret", "OTPCode") and where
// letters meet digits ("pin2"), compared without regard to case.
bool holds_secret_field_word(std::string_view text) {
  const auto kind = [](char c) {
    if (core::is_ascii_digit(c)) return 1;
    if (core::is_ascii_alpha(c)) return 2;
    return static_cast<unsigned char>(c) >= 0x80 ? 3 : 0;  // a letter of another script goes with its word
  };
  const auto is_word = [&](std::size_t begin, std::size_t end) {
    return std::ranges::any_of(kSecretFieldWords, [&](std::string_view word) {
      return core::equals_ignoring_ascii_case(text.substr(begin, end - begin), word);
    });
  };
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool ends = i == text.size() || kind(text[i]) == 0;
    bool splits = false;
    if (!ends && i > begin) {
      const char a = text[i - 1];
      const char b = text[i];
      splits = (kind(a) == 1) != (kind(b) == 1) ||
               (core::is_ascii_lower(a) && core::is_ascii_upper(b)) ||
               (core::is_ascii_upper(a) && core::is_ascii_upper(b) && i + 1 < text.size() &&
                core::is_ascii_lower(text[i + 1]));
    }
    if (ends || splits) {
      if (i > begin && is_word(begin, i)) return true;
      begin = ends ? i + 1 : i;
    }
  }
  return false;
}

// Whether any text of a value holds a secret field word.
bool names_a_secret_field(const Json& value) {
  if (value.is_string()) return holds_secret_field_word(value.get_ref<const std::string&>());
  if (value.is_array() || value.is_object())
    for (const auto& e : value)
      if (names_a_secret_field(e)) return true;
  return false;
}

// Whether a step carries its values into a password-like field: a
// password word anywhere in what it says, member names included, but its
// type and the navigation it expects, or a secret field word among the
// words of its selectors. Recorders name their members as they please
// ("selectors", "selector", "field", ...): none is trusted to be the only
// one that names the field.
bool is_password_like(const Json& step) {
  if (!step.is_object()) return false;
  for (auto it = step.begin(); it != step.end(); ++it) {
    if (it.key() == "type" || it.key() == "assertedEvents") continue;
    if (holds_password_word(it.key()) || mentions_password_word(*it)) return true;
    if (names_a_selector(it.key()) && names_a_secret_field(*it)) return true;
  }
  return false;
}

// Whether a key step types one character (a key value of one character;
// named keys such as "Enter" or "Shift" are longer).
bool types_a_character(const Json& step) {
  const auto key = core::text_member(step, "key");
  return key && core::utf8_length(*key) == 1;
}

// A copy of `value` with every text and number below it masked (whatever a
// member is named, the password may be in it); what it masks is never
// copied.
Json masked_copy(const Json& value) {
  if (value.is_string() || value.is_number()) return "\u2026";
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(masked_copy(e));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = masked_copy(*it);
    return out;
  }
  return value;
}

// The name of a section: a page's title, else its URL's host and path.
std::string step_name(std::optional<std::string_view> title, std::string_view text) {
  if (title) return std::string(*title);
  if (auto url = core::parse_url(text)) return url->host.value_or("") + url->pathname();
  return std::string(text);
}

class Conversion {
 public:
  explicit Conversion(const Json& steps) : steps_(steps) {}

  void header(std::string_view title);
  void convert_steps();
  void finish();

  /// Set when the journey cannot be written: the import ends with it.
  const std::optional<ChromeImportError>& error() const { return error_; }
  std::size_t start_step() const { return start_step_; }
  std::size_t viewport_step() const { return viewport_step_; }

  const std::optional<std::string>& start_url() const { return start_url_; }
  const std::optional<std::pair<std::uint64_t, std::uint64_t>>& viewport() const { return viewport_; }
  const std::set<std::string>& hosts() const { return hosts_; }
  std::string script() const { return core::join_strings(lines_, "\n") + "\n"; }
  std::vector<std::string>& notes() { return notes_; }
  std::vector<TypedValue>& typed_values() { return typed_values_; }
  std::uint32_t dropped_passwords() const { return dropped_passwords_; }

 private:
  void convert_step(const Json& step);
  void navigate(const Json& step, const std::optional<NavigationEvent>& event);
  void set_viewport(const Json& step);
  void key_press(const Json& step);
  void element_action(const Json& step, std::string_view type, const std::optional<NavigationEvent>& event);
  void unconverted(const Json& step, std::string_view note);
  /// Whether a key step types a character while a secret field has the
  /// focus: one that carries a secret, as a password-like step does.
  bool types_into_secret_field(const Json& step) const;
  /// The lines and the note of a secret the script fills into the field.
  void secret_fill(const std::string& locator);
  /// The script's lines for characters typed into the secret field with the
  /// focus: one fill of the secret, once for all of them.
  void fill_typed_secret();
  /// Counts the secret typed into the field with the focus, once.
  void drop_typed_secret();
  /// The lines of a new section, named by a page's title, else by its URL.
  void section(std::optional<std::string_view> title, std::string_view url);
  void navigation_wait(const std::optional<NavigationEvent>& event);
  void add_host(std::string_view text);
  /// The URL as the script or the document writes it: without credentials.
  std::string written_url(std::string_view text);
  void drop_url_credentials(Json& value);
  void comment(std::string_view prefix, std::string_view text) { add_line(std::string(prefix) + comment_safe(text)); }
  void note(std::string text) { notes_.push_back(fmt::format("step {}: {}", number_, text)); }
  /// Appends a script line, or ends the conversion once the script passes
  /// the limit of a journey script.
  void add_line(std::string line);
  /// Whether `bytes` more would pass the limit: checked before a large text
  /// is written at all (it ends the conversion).
  bool too_long_for_script(std::size_t bytes);
  void fail(std::string message) {
    if (!error_) error_ = ChromeImportError{ChromeImportError::Kind::Journey, std::move(message)};
  }
  /// "the title", "step {}" or "the closing lines": what is being written.
  std::string part_name() const;

  const Json& steps_;
  std::size_t index_ = 0;
  std::size_t number_ = 0;  // 1-based position of the step being converted
  std::vector<std::string> lines_;
  std::vector<std::string> notes_;
  std::vector<TypedValue> typed_values_;
  std::uint32_t dropped_passwords_ = 0;
  std::map<std::string, std::uint32_t> section_counts_;
  std::optional<std::string> start_url_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> viewport_;
  std::set<std::string> hosts_;
  bool input_before_navigation_noted_ = false;
  // The field a click or a change last gave the focus, when it is one for
  // a secret (its locator): the characters typed there by key steps are
  // the secret. A navigation, an action on another field and Tab or Enter
  // end it.
  std::optional<std::string> secret_field_;
  bool secret_filled_ = false;   // its fill line is written
  bool secret_counted_ = false;  // its secret is among the dropped ones
  std::size_t credentials_noted_for_ = 0;
  std::size_t script_bytes_ = 0;
  bool finishing_ = false;
  std::size_t start_step_ = 0;     // the navigate step of the start URL
  std::size_t viewport_step_ = 0;  // the step of the viewport
  std::optional<ChromeImportError> error_;
};

std::string Conversion::part_name() const {
  if (finishing_) return "the closing lines";
  if (number_ == 0) return "the title";
  return fmt::format("step {}", number_);
}

bool Conversion::too_long_for_script(std::size_t bytes) {
  if (script_bytes_ + bytes <= kMaxScriptBytes) return false;
  fail(fmt::format("{} makes the script longer than {} bytes, the limit of a journey script", part_name(),
                   kMaxScriptBytes));
  return true;
}

void Conversion::add_line(std::string line) {
  if (error_ || too_long_for_script(line.size() + 1)) return;
  script_bytes_ += line.size() + 1;
  lines_.push_back(std::move(line));
}

void Conversion::header(std::string_view title) {
  if (too_long_for_script(title.size())) return;
  comment("// Imported from Chrome Recorder: ", js_string(title));
}

void Conversion::convert_steps() {
  for (index_ = 0; index_ < steps_.size() && !error_; ++index_) {
    number_ = index_ + 1;
    convert_step(steps_[index_]);
  }
}

void Conversion::convert_step(const Json& step) {
  const std::string_view type = core::text_member_view(step, "type").value_or("");
  const auto event = navigation_event(step);
  if (auto url = core::text_member_view(step, "url")) add_host(*url);
  if (event && event->url) add_host(*event->url);
  if (!in_top_page(step) && type != "navigate" && type != "setViewport") {
    unconverted(step, "runs in another frame or target");
  } else if (type == "navigate") {
    navigate(step, event);
  } else if (type == "setViewport") {
    set_viewport(step);
  } else if (type == "click" || type == "doubleClick" || type == "change" || type == "waitForElement") {
    element_action(step, type, event);
  } else if (type == "keyDown") {
    key_press(step);
  } else if (!too_long_for_script(type.size())) {  // the step's text holds its type
    unconverted(step, fmt::format("{} is not converted", type.empty() ? "this step" : type));
  }
}

void Conversion::navigate(const Json& step, const std::optional<NavigationEvent>& event) {
  const auto recorded = core::text_member_view(step, "url");
  if (!recorded) return unconverted(step, "navigate without url");
  if (!start_url_ && recorded->size() > spec::max_spec_string_bytes)
    return fail(fmt::format("step {}: the start URL is {} bytes, longer than a spec file's string may be ({} bytes)",
                            number_, recorded->size(), spec::max_spec_string_bytes));
  if (start_url_ && too_long_for_script(recorded->size())) return;
  secret_field_.reset();
  const std::string url = written_url(*recorded);
  section(event ? event->title : std::nullopt, url);
  if (!start_url_) {
    start_url_ = url;
    start_step_ = number_;
  } else {
    add_line(fmt::format("app.navigate({});", js_string(url)));
  }
}

void Conversion::set_viewport(const Json& step) {
  const auto width = positive_integer(core::find_member(step, "width"));
  const auto height = positive_integer(core::find_member(step, "height"));
  if (!width || !height) return unconverted(step, "viewport without size");
  viewport_ = {*width, *height};
  viewport_step_ = number_;
}

void Conversion::key_press(const Json& step) {
  const std::string key = core::text_member(step, "key").value_or("");
  const Json* next = index_ + 1 < steps_.size() ? &steps_[index_ + 1] : nullptr;
  if (key.empty() || next == nullptr || core::text_member(*next, "type") != "keyUp" ||
      core::text_member(*next, "key") != key)
    return unconverted(step, "keyDown without a matching keyUp");
  if (too_long_for_script(key.size())) return;
  if (secret_field_ && types_a_character(step)) {
    fill_typed_secret();
  } else {
    add_line(fmt::format("app.press({});", js_string(key)));
    // Tab moves the focus on, Enter sends the form.
    if (key == "Tab" || key == "Enter") secret_field_.reset();
  }
  auto event = navigation_event(step);
  if (!event) event = navigation_event(*next);
  if (event && event->url) add_host(*event->url);
  navigation_wait(event);
  ++index_;  // the keyUp is part of the press
}

void Conversion::element_action(const Json& step, std::string_view type,
                                const std::optional<NavigationEvent>& event) {
  const Json* selectors = core::find_member(step, "selectors");
  // Measured before a selector is converted (and copied).
  if (too_long_for_script(least_written_selector_bytes(selectors))) return;
  const auto candidates = order_selector_candidates(selectors);
  if (candidates.empty()) return unconverted(step, "no selector");
  const std::string locator = format_locator(candidates.front().locator);
  if (candidates.size() >= 2) {
    std::vector<std::string> others;
    for (std::size_t i = 1; i < candidates.size(); ++i) others.push_back(candidates[i].text);
    comment("// alternatives: ", core::join_strings(others, " | "));
  }
  if (candidates.front().grade >= 3)
    note(fmt::format("only an XPath or pierce selector ({}); prefer a role and name", locator));
  if (!start_url_ && !input_before_navigation_noted_) {
    note("input before the first navigation");
    input_before_navigation_noted_ = true;
  }
  bool password_like = false;
  if (type != "waitForElement") {
    // The field now has the focus: what key steps type goes into it.
    secret_field_.reset();
    password_like = is_password_like(step);
    if (password_like) secret_field_ = locator;
    secret_filled_ = secret_counted_ = type == "change";
  }
  if (type == "click") {
    add_line(fmt::format("app.click({});", locator));
  } else if (type == "doubleClick") {
    add_line(fmt::format("app.click({}, {{ count: 2 }});", locator));
  } else if (type == "change") {
    if (password_like) {
      ++dropped_passwords_;
      secret_fill(locator);
    } else {
      // Measured where it stands before a line is made of it.
      const Json* recorded = core::find_member(step, "value");
      const std::string_view value =
          recorded != nullptr && recorded->is_string() ? recorded->get_ref<const std::string&>() : std::string_view();
      if (too_long_for_script(value.size())) return;
      add_line(fmt::format("app.fill({}, {});", locator, js_string(value)));
      typed_values_.push_back({locator, core::utf8_length(value), static_cast<std::uint32_t>(lines_.size())});
    }
  } else {
    std::vector<std::string> conditions;
    for (const char* key : {"operator", "count", "attributes", "properties"})
      if (core::find_member(step, key) != nullptr) conditions.emplace_back(key);
    const Json* visible = core::find_member(step, "visible");
    if (visible != nullptr && visible->is_boolean() && !visible->get<bool>()) {
      add_line(fmt::format("app.waitFor({}, {{ state: \"hidden\" }});", locator));
    } else {
      add_line(fmt::format("app.waitFor({});", locator));
    }
    if (!conditions.empty()) {
      const std::string joined = core::join_strings(conditions, ", ");
      add_line(fmt::format("{}conditions not converted: {}", kTodo, joined));
      note(fmt::format("waitForElement conditions not converted ({})", joined));
    }
  }
  navigation_wait(event);
}

void Conversion::unconverted(const Json& step, std::string_view note_text) {
  // Passwords stay out of the file even in a step the script skips: a step
  // that carries values into a password-like field keeps only its type,
  // what names the field and where it runs. A step too long for the script
  // ends the conversion before it is copied; masking only shortens one.
  const bool password_like = is_password_like(step);
  const bool secret = password_like || types_into_secret_field(step);
  if (!secret && too_long_for_script(text_bytes(step))) return;
  Json shown;
  if (!secret) {
    shown = core::canonical_json(step);
  } else {
    shown = Json::object();
    bool masked = false;
    for (auto it = step.begin(); it != step.end(); ++it) {
      const bool kept = it.key() == "type" || names_a_selector(it.key()) ||
                        std::ranges::find(kPlaceMembers, it.key()) != kPlaceMembers.end();
      shown[it.key()] = kept ? core::canonical_json(*it) : masked_copy(*it);
      masked = masked || !kept;
    }
    if (masked && password_like) ++dropped_passwords_;
    else if (masked) drop_typed_secret();
  }
  drop_url_credentials(shown);
  if (too_long_for_script(text_bytes(shown))) return;
  comment(kTodo, core::json_compact(shown));
  note(std::string(note_text));
}

bool Conversion::types_into_secret_field(const Json& step) const {
  const auto type = core::text_member(step, "type");
  return secret_field_ && (type == "keyDown" || type == "keyUp") && types_a_character(step);
}

void Conversion::secret_fill(const std::string& locator) {
  add_line(fmt::format("{}the recorded password was dropped; name its Secret in spec.secrets: password = {{ "
                       "secretRef = \"\u2026\" }}",
                       kTodo));
  add_line(fmt::format("app.fill({}, app.secret(\"password\"));", locator));
  note("password value dropped; the script fills app.secret(\"password\")");
}

void Conversion::fill_typed_secret() {
  drop_typed_secret();
  if (secret_filled_) return;
  secret_filled_ = true;
  secret_fill(*secret_field_);
}

void Conversion::drop_typed_secret() {
  if (secret_counted_) return;
  secret_counted_ = true;
  ++dropped_passwords_;
}

void Conversion::section(std::optional<std::string_view> title, std::string_view url) {
  if (title && too_long_for_script(title->size())) return;
  const std::string base = step_name(title, url);
  const std::uint32_t count = ++section_counts_[base];
  const std::string name = count == 1 ? base : fmt::format("{} ({})", base, count);
  add_line("");
  add_line(fmt::format("app.step({});", js_string(name)));
}

void Conversion::navigation_wait(const std::optional<NavigationEvent>& event) {
  if (!event) return;
  if (event->url && too_long_for_script(event->url->size())) return;
  const std::optional<std::string> url = event->url ? std::optional(written_url(*event->url)) : std::nullopt;
  section(event->title, url.value_or("page"));
  if (url) add_line(fmt::format("app.waitFor({{ url: {} }});", js_string(*url)));
}

void Conversion::add_host(std::string_view text) {
  auto url = core::parse_url(text);
  if (!url || !url->host || url->host->empty()) return;
  if (url->host->size() > spec::max_spec_string_bytes)
    return fail(fmt::format("{}: a host of {} bytes is longer than a spec file's string may be ({} bytes)", part_name(),
                            url->host->size(), spec::max_spec_string_bytes));
  hosts_.insert(*url->host);
}

std::string Conversion::written_url(std::string_view text) {
  // A text that reads as a URL with credentials loses them whether or not
  // it parses ("https://u:pw@ex ample.com/" does not).
  std::string written;
  if (auto url = core::parse_url(text)) {
    if (!url->has_credentials()) return std::string(text);
    url->username.clear();
    url->password.clear();
    written = url->href();
  } else if (auto without = core::without_url_user_info(text)) {
    written = std::move(*without);
  } else {
    return std::string(text);
  }
  ++dropped_passwords_;
  if (credentials_noted_for_ != number_) {
    credentials_noted_for_ = number_;
    note("a URL's user name and password were dropped; sign in through the page with secrets");
  }
  return written;
}

void Conversion::drop_url_credentials(Json& value) {
  if (value.is_array()) {
    for (auto& e : value) drop_url_credentials(e);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "url" && it->is_string()) *it = written_url(it->get_ref<const std::string&>());
      else drop_url_credentials(*it);
    }
  }
}

void Conversion::finish() {
  finishing_ = true;
  add_line(std::string(kTodo) +
           "recordings contain no assertions; name the main heading and assert what this journey proves");
  add_line("app.waitFor({ role: \"heading\" });");
  notes_.push_back(
      "the recording has no assertions: a waitFor on the last page's main heading was added; name it and add "
      "assertions");
  notes_.push_back(fmt::format(
      "allowHosts lists the recorded pages' hosts ({}): add the hosts their scripts, styles and APIs load from; a "
      "run lists the requests it blocked in its output",
      core::join_strings(std::vector<std::string>(hosts_.begin(), hosts_.end()), ", ")));
}

ChromeImportError recording_error(std::string message) {
  return {ChromeImportError::Kind::Recording, std::move(message)};
}

}  // namespace

std::string ChromeImportError::text() const {
  return fmt::format("invalid {}: {}", kind == Kind::Recording ? "recording" : "journey", message);
}

std::expected<ImportedJourney, ChromeImportError> import_chrome_recording(const ChromeImportOptions& options,
                                                                          Json recording,
                                                                          const ScriptChecker& check_script) {
  if (!core::is_valid_name(core::SpecKind::Journey, options.name))
    return std::unexpected(
        ChromeImportError{ChromeImportError::Kind::Journey, fmt::format("invalid journey name {}", options.name)});
  const Json* steps = core::find_member(recording, "steps");
  if (steps == nullptr || !steps->is_array()) return std::unexpected(recording_error("no steps"));
  const std::string_view title = core::text_member_view(recording, "title").value_or("");

  Conversion conversion(*steps);
  conversion.header(title);
  conversion.convert_steps();
  if (conversion.error()) return std::unexpected(*conversion.error());
  if (!conversion.start_url()) return std::unexpected(recording_error("the recording has no navigate step"));
  conversion.finish();
  if (conversion.error()) return std::unexpected(*conversion.error());
  // What the journey file cannot hold, said before it is built, naming the
  // step it comes from.
  const auto journey_error = [](std::string message) {
    return std::unexpected(ChromeImportError{ChromeImportError::Kind::Journey, std::move(message)});
  };
  if (const auto& viewport = conversion.viewport();
      viewport && std::max(viewport->first, viewport->second) > std::numeric_limits<decltype(spec::Viewport::width)>::max())
    return journey_error(fmt::format("step {}: the viewport {}x{} is larger than a journey's viewport may be ({} a side)",
                                     conversion.viewport_step(), viewport->first, viewport->second,
                                     std::numeric_limits<decltype(spec::Viewport::width)>::max()));
  const std::string script = conversion.script();
  auto& notes = conversion.notes();
  if (!options.selector)
    notes.push_back("selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run "
                    "this journey");

  Json metadata = {{"name", options.name}, {"owner", options.owner}};
  if (!title.empty()) metadata["description"] = fmt::format("Imported from Chrome Recorder: {}", title);
  Json browser = {{"startUrl", *conversion.start_url()},
                  {"allowHosts", core::strings_to_json_array({conversion.hosts().begin(), conversion.hosts().end()})}};
  if (const auto& viewport = conversion.viewport())
    browser["viewport"] = {{"width", viewport->first}, {"height", viewport->second}};
  Json spec = {{"interval", options.interval.value_or("5m")},
               {"timeout", "30s"},
               {"selector", options.selector.value_or(Json{{"matchLabels", {{"role", "synthetic-runner"}}}})},
               {"browser", std::move(browser)},
               {"script", script}};
  const Json document = {
      {"apiVersion", "v1"}, {"kind", "Journey"}, {"metadata", std::move(metadata)}, {"spec", std::move(spec)}};

  const std::string path = fmt::format("journeys/{}.toml", options.name);
  const auto written = spec::write_canonical_toml(document, core::SpecKind::Journey, {});
  if (!written)
    return std::unexpected(ChromeImportError{
        ChromeImportError::Kind::Journey,
        fmt::format("the journey would be longer than {} bytes, the limit of a spec file", spec::max_canonical_text_bytes)});
  auto content = spec::canonicalize_spec_file(path, *written);
  if (!content) {
    // The check names the document's fields; the start URL is named by the
    // step it was recorded in.
    std::vector<std::string> messages;
    for (const auto& d : content.error())
      messages.push_back(d.code == "journey.start_url"
                             ? fmt::format("step {}: the start URL {} is not an http(s) URL", conversion.start_step(),
                                           core::quote_text(*conversion.start_url()))
                             : d.message);
    return journey_error(core::join_strings(messages, "; "));
  }
  recording = Json();
  if (check_script)
    for (const auto& finding : check_script(script)) notes.push_back("script check: " + finding);
  return ImportedJourney{path, std::move(*content), std::move(notes), std::move(conversion.typed_values()),
                         conversion.dropped_passwords()};
}

}  // namespace cv::journey
