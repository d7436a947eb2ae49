// The keyword reference for users, docs/keywords.md, names every keyword
// that the input reader accepts. The keywords are taken from the reader's own
// table, and each is tried on the reader, so that a block added later is
// missed by this test until its documentation is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "input/line_reader.h"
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

}  // namespace
}  // namespace velquar::testing
