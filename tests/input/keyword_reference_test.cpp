// The keyword reference for users, docs/keywords.md, names every keyword
// that the input reader accepts, and every option of each block. The
// keywords are taken from the reader's own table, and each is tried on the
// reader, so that a block added later is missed by this test until its
// documentation is written; the options are taken from the tables the
// block readers match.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <vector>

#include "input/basic_blocks.h"
#include "input/column_blocks.h"
#include "input/database_blocks.h"
#include "input/exchange_block.h"
#include "input/gas_phase_block.h"
#include "input/inverse_block.h"
#include "input/kinetics_block.h"
#include "input/line_reader.h"
#include "input/settings_blocks.h"
#include "input/user_graph_block.h"
#include "input/llnl_block.h"
#include "input/pitzer_block.h"
#include "input/solid_solutions_block.h"
#include "input/solution_block.h"
#include "input/solution_spread_block.h"
#include "input/surface_block.h"
#include "input/simulation_input.h"
#include "inverse/inverse.h"
#include "program/reading.h"
#include "run/run.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

std::string reference_text() {
  std::ifstream in(std::filesystem::path(VELQUAR_TEST_DIR) / ".." / "docs" / "keywords.md");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the reader reads the block of this keyword (rather than refusing
// it as not available in this version).
bool reader_accepts(const std::string& keyword) {
  Scratch scratch;
  // SELECTED_OUTPUT opens its default file in the current folder.
  struct in_folder {
    explicit in_folder(const std::filesystem::path& dir) : home(std::filesystem::current_path()) {
      std::filesystem::current_path(dir);
    }
    ~in_folder() { std::filesystem::current_path(home); }
    std::filesystem::path home;
  } folder(scratch.dir());
  scratch.write("in.txt", keyword + "\nEND\n");
  velquar::Run run;
  LineReader reader(run.driver, run.settings);
  run.driver.output_stream = Stream::open((scratch.dir() / "out.txt").string(), "w");
  run.driver.log_stream = Stream::open((scratch.dir() / "log.txt").string(), "w");
  run.driver.input_stream_file = Stream::open((scratch.dir() / "in.txt").string(), "r");
  reader.read_stream = &run.driver.input_stream_file;
  reading_context reading = make_reading_context(run, reader);
  read_simulation_input(reading);
  run.driver.output_stream.flush();
  return scratch.read("out.txt").find("is not available in this version of the program.") == std::string::npos;
}

// The name in capitals as a whole word: `SOLUTION` is not found in
// `SOLUTION_SPREAD`.
bool names_keyword(const std::string& text, const std::string& upper) {
  auto word_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  for (size_t at = text.find(upper); at != std::string::npos; at = text.find(upper, at + 1)) {
    bool starts = at == 0 || !word_char(text[at - 1]);
    bool ends = at + upper.size() == text.size() || !word_char(text[at + upper.size()]);
    if (starts && ends) return true;
  }
  return false;
}

TEST(KeywordReference, NamesEveryKeywordTheReaderAccepts) {
  const std::string text = reference_text();
  ASSERT_FALSE(text.empty()) << "docs/keywords.md is missing";
  int accepted = 0;
  for (int number = 0; number < KEYWORD_COUNT; ++number) {
    std::string upper = keyword_name(number);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (!reader_accepts(upper)) continue;
    ++accepted;
    EXPECT_TRUE(names_keyword(text, upper)) << upper << " is read but docs/keywords.md does not name it";
  }
  // The probe itself works: most of the table is read today.
  EXPECT_GT(accepted, 30);
}

// The section of the reference headed "## NAME" or "### NAME", up to the
// next heading; empty when there is none.
std::string section_of(const std::string& text, const std::string& name) {
  for (const char* level : {"\n## ", "\n### "}) {
    const std::string heading = level + name + "\n";
    size_t at = text.find(heading);
    if (at == std::string::npos) continue;
    at += heading.size();
    size_t end = text.size();
    for (const char* next : {"\n## ", "\n### "}) end = std::min(end, text.find(next, at));
    return text.substr(at, end - at);
  }
  return {};
}

// The texts written between backticks, in lower case.
std::vector<std::string> quoted_words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    std::string word = text.substr(open + 1, close - open - 1);
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    words.push_back(std::move(word));
    open = close;
  }
  return words;
}

// An option is documented when its section quotes it, as `-name` or `name`,
// alone or with its arguments (`-isotope 34S 20 2`).
bool quotes_option(const std::vector<std::string>& quoted, const std::string& option) {
  for (const std::string& q : quoted)
    for (const std::string& form : {"-" + option, option})
      if (q == form || q.rfind(form + " ", 0) == 0) return true;
  return false;
}

TEST(KeywordReference, DocumentsEveryOptionEachReaderAccepts) {
  const std::string text = reference_text();
  ASSERT_FALSE(text.empty()) << "docs/keywords.md is missing";
  struct Block {
    const char* section;
    std::span<const char* const> options;
  };
  const Block blocks[] = {
      {"PRINT", PRINT_OPTIONS},
      {"KNOBS", KNOBS_OPTIONS},
      {"SELECTED_OUTPUT", SELECTED_OUTPUT_OPTIONS},
      {"USER_GRAPH", USER_GRAPH_OPTIONS},
      {"SOLUTION", SOLUTION_OPTIONS},
      {"SOLUTION_SPREAD", SPREAD_OPTIONS},
      {"SOLUTION_SPREAD", COLUMN_OPTIONS},
      {"EXCHANGE", EXCHANGE_OPTIONS},
      {"SURFACE", SURFACE_OPTIONS},
      {"GAS_PHASE", GAS_PHASE_OPTIONS},
      {"SOLID_SOLUTIONS", SOLID_SOLUTIONS_OPTIONS},
      {"KINETICS", KINETICS_OPTIONS},
      {"ADVECTION", ADVECTION_OPTIONS},
      {"TRANSPORT", TRANSPORT_OPTIONS},
      {"INVERSE_MODELING", INVERSE_MODELING_OPTIONS},
      {"RATES", RATES_OPTIONS},
      {"USER_PRINT", std::span<const char* const>(USER_PROGRAM_OPTIONS).first(2)},
      {"USER_PUNCH", USER_PROGRAM_OPTIONS},
      {"SOLUTION_SPECIES", SOLUTION_SPECIES_OPTIONS},
      {"EXCHANGE_SPECIES", EXCHANGE_SPECIES_OPTIONS},
      {"SURFACE_SPECIES", SURFACE_SPECIES_OPTIONS},
      {"PHASES", PHASES_OPTIONS},
      {"LLNL_AQUEOUS_MODEL_PARAMETERS", LLNL_OPTIONS},
      {"PITZER", PITZER_OPTIONS},
  };
  for (const Block& block : blocks) {
    const std::string section = section_of(text, block.section);
    ASSERT_FALSE(section.empty()) << "docs/keywords.md has no section " << block.section;
    const std::vector<std::string> quoted = quoted_words(section);
    for (const char* option : block.options)
      EXPECT_TRUE(quotes_option(quoted, option))
          << block.section << " reads -" << option << " but its section of docs/keywords.md does not name it";
  }
}

}  // namespace
}  // namespace velquar::testing
