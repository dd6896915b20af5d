/*
 * Checks the journey and explore grammars against tables of command lines, expected records and
 * expected refusals. Error texts are built with helpers such as missing_error, repeated_error and
 * conflict_error, with kMoreInfo as the common trailer. The cases therefore pin down the kind of
 * error and its usage line. A change to a subcommand's positionals, options or summaries needs
 * matching edits here.
 */
#include "cv-commands/grammar/journey.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"
#include "support/cli_errors.hpp"

namespace cv::commands {
namespace grammar_journey_test {

using namespace cv::testing;

// The import-chrome rows show positionals are taken strictly in order, since swapping the words
// swaps name and file, and any text is accepted for interval.
TEST(JourneyGrammar, CommandLinesGiveTheirRecords) {
  using namespace journey_cmd;
  check_records({
      {words("journey list"), JourneyCommand(List{})},
      {words("journey list --status whatever"), JourneyCommand(List{"whatever"})},
      {words("journey show checkout"), JourneyCommand(Show{"checkout"})},
      {words("journey run checkout"), JourneyCommand(journey_cmd::Run{"checkout", std::nullopt})},
      {words("journey run checkout --runner web-1"), JourneyCommand(journey_cmd::Run{"checkout", "web-1"})},
      {words("journey runs checkout"), JourneyCommand(Runs{"checkout", false})},
      {words("journey runs checkout --all"), JourneyCommand(Runs{"checkout", true})},
      {words("journey run-show r-1"), JourneyCommand(RunShow{"r-1", std::nullopt})},
      {words("journey run-show r-1 --evidence no/such/dir"), JourneyCommand(RunShow{"r-1", "no/such/dir"})},
      {words("journey try journeys/checkout.toml"),
       JourneyCommand(Try{"journeys/checkout.toml", std::nullopt, std::nullopt})},
      {words("journey import-chrome checkout recording.json"),
       JourneyCommand(ImportChrome{"checkout", "recording.json", std::nullopt, std::nullopt, std::nullopt})},
      {words("journey import-chrome recording.json checkout --interval soon --selector x"),
       JourneyCommand(ImportChrome{"recording.json", "checkout", std::nullopt, "x", "soon"})},
      {words("journey explore list"), JourneyCommand(Explore{explore_cmd::List{}})},
  });
}

// The refusals check exit code 2 and use the shared error builders.
TEST(JourneyGrammar, RefusedCommandLines) {
  check_errors({
      {words("journey show"), 2, missing_error({"<NAME>"}, "corvctl journey show [OPTIONS] <NAME>")},
      {words("journey runs checkout --all=true"), 2,
       "error: unexpected value 'true' for '--all' found; no more were expected\n\n"
       "Usage: corvctl journey runs [OPTIONS] <NAME>\n" +
           kMoreInfo},
      {words("journey import-chrome checkout"), 2,
       missing_error({"<FILE>"}, "corvctl journey import-chrome [OPTIONS] <NAME> <FILE>")},
      {words("journey run a --runner x --runner y"), 2,
       repeated_error("--runner <RUNNER>", "corvctl journey run [OPTIONS] <NAME>")},
      {words("journey replay a"), 2, unrecognized_subcommand_error("replay", "corvctl journey [OPTIONS] <COMMAND>")},
  });
  // journey explore alone fails with exit code 2 but prints the explore group's summary and usage,
  // so only the start of its text is compared.
  auto alone = parse_words(words("journey explore"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with(
      "Explore a target on an exploration runner\n\nUsage: corvctl journey explore [OPTIONS] <COMMAND>\n"))
      << alone.error().text;
}

TEST(ExploreGrammar, CommandLinesGiveTheirRecords) {
  using namespace explore_cmd;
  using journey_cmd::Explore;
  // Fills a default Start through a lambda so each row sets only the fields its command line
  // gives; every other field stays empty.
  auto start = [](auto&& fill) {
    Start s;
    fill(s);
    return JourneyCommand(Explore{s});
  };
  // The do row with a script is written as an explicit word list rather than words(...), because
  // words splits at spaces and the script must stay one argument.
  check_records({
      {words("journey explore start"), start([](Start&) {})},
      {words("journey explore start https://shop.example/cart"),
       start([](Start& s) { s.url = "https://shop.example/cart"; })},
      {words("journey explore start --app calc --journey no/such.toml"), start([](Start& s) {
         s.app = "calc";
         s.journey = "no/such.toml";
       })},
      {words("journey explore start https://a --journey j.toml --allow a,b --allow *.example.com --allow c "
             "--viewport huge --runner r --screenshot s.png"),
       start([](Start& s) {
         s.url = "https://a";
         s.journey = "j.toml";
         // Each --allow becomes one entry, so a,b stays whole rather than being split at the
         // comma.
         s.allow = {"a,b", "*.example.com", "c"};
         s.viewport = "huge";
         s.runner = "r";
         s.screenshot = "s.png";
       })},
      {{"journey", "explore", "do", "app.click({ role: \"button\", name: \"Next\" })"},
       JourneyCommand(Explore{Do{"app.click({ role: \"button\", name: \"Next\" })", {}, {}, {}}})},
      {words("journey explore do --file f.js --session s1"), JourneyCommand(Explore{Do{{}, "f.js", {}, "s1"}})},
      {words("journey explore do frag --file f.js"), JourneyCommand(Explore{Do{"frag", "f.js", {}, {}}})},
      {words("journey explore snapshot"), JourneyCommand(Explore{Snapshot{}})},
      {words("journey explore stop"), JourneyCommand(Explore{Stop{}})},
      {words("journey explore runners"), JourneyCommand(Explore{Runners{}})},
      {words("journey explore pair"), JourneyCommand(Explore{Pair{}})},
  });
  check_errors({
      {words("journey explore start https://a --app calc"), 2,
       conflict_error("--app <APP>", "[URL]", "corvctl journey explore start [OPTIONS] [URL]")},
      {words("journey explore stop --session a --session b"), 2,
       repeated_error("--session <SESSION>", "corvctl journey explore stop [OPTIONS]")},
      {words("journey explore pair now"), 2, unexpected_error("now", "corvctl journey explore pair [OPTIONS]")},
  });
}

}  // namespace grammar_journey_test
}  // namespace cv::commands
