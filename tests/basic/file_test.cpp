// LOAD, MERGE and RUN of program files "<name>.TEXT".

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "basic_fake_host.h"

namespace velquar::basic {
namespace {

namespace fs = std::filesystem;

// Writes small program files into a temporary directory and checks how LOAD, MERGE and RUN bring
// them into a stored program. The directory name holds the process id, so test processes running
// side by side do not share files, and it is removed after each test. write_program returns the
// path without ".TEXT", the form these commands take.
class BasicFile : public testing_support::BasicFixture {
 protected:
  void SetUp() override {
    // The base class loads the keyword table, without which no command would be recognized.
    BasicFixture::SetUp();
    dir = fs::temp_directory_path() / ("velquar_basic_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes <dir>/<name>.TEXT and returns the name to give LOAD.
  std::string write_program(const std::string& name, const std::string& text) {
    // Binary mode keeps "\r\n" as given, and the unnamed stream closes the file at the end of this
    // statement, before a program reads it.
    std::ofstream(dir / (name + ".TEXT"), std::ios::binary) << text;
    return (dir / name).string();
  }

  fs::path dir;
};

TEST_F(BasicFile, LoadReplacesProgramAndReportsBadLines) {
  std::string name = write_program("prog", "10 PRINT \"one\"\r\nno number here\n\n20 PRINT \"two\"");
  ASSERT_EQ(compile("5 PRINT \"old\"\nLOAD \"" + name + "\""), 0);
  // The text line and the empty line are each reported and skipped; the last line counts although
  // no newline ends it.
  EXPECT_EQ(host.console, "Bad line in file\nBad line in file\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "one \ntwo \n");
}

TEST_F(BasicFile, MergeAddsAndReplacesLines) {
  std::string name = write_program("part", "20 PRINT \"new twenty\"\n30 PRINT \"thirty\"\n");
  ASSERT_EQ(compile("10 PRINT \"ten\"\n20 PRINT \"old\"\nMERGE \"" + name + "\""), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "ten \nnew twenty \nthirty \n");
}

TEST_F(BasicFile, RunOfFileStartsAtGivenLine) {
  std::string name = write_program("run", "10 PRINT \"ten\"\n20 PRINT \"twenty\"\n");
  ASSERT_EQ(compile("10 A = 1\n20 RUN \"" + name + "\", 20"), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "twenty \n");
}

TEST_F(BasicFile, LoadInsideProgramEndsIt) {
  std::string name = write_program("other", "10 PRINT \"loaded\"\n");
  ASSERT_EQ(compile("10 LOAD \"" + name + "\": PRINT \"never\"\n20 PRINT \"never\""), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "");
  // The loaded program replaced the stored one, so the second run executes it.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "loaded \n");
}

TEST_F(BasicFile, MissingFileKeepsProgram) {
  ASSERT_EQ(compile("10 PRINT 1\nLOAD \"" + (dir / "absent").string() + "\""), ESCAPE_IO);
  EXPECT_EQ(host.errors, "ERROR: I/O Error 10\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "           1 \n");
}

TEST_F(BasicFile, OverlongLineInFileIsRefused) {
  std::string name = write_program("long", "10 PRINT 1\n20 REM " + std::string(100000, 'x') + "\n30 PRINT 3\n");
  EXPECT_EQ(compile("LOAD \"" + name + "\""), BASIC_ERROR);
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of the message.
  EXPECT_EQ(host.errors.rfind("ERROR: Basic line longer than 255 characters: 20 REM xxx", 0), 0u) << host.errors;
}

}  // namespace
}  // namespace velquar::basic
