// A database, a parse context and a Driver whose output file is captured, for
// the tests of the chemical notation and records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chem/database.h"
#include "chem/notation.h"
#include "base/driver.h"
#include "base/settings.h"

namespace velquar::testing {

inline std::string number(double x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

// Element list as "Ca 1 C 1 O 3".
inline std::string describe(const elt_list& list) {
  std::string out;
  for (const elt_entry& e : list) {
    if (!out.empty()) out += ' ';
    out += e.element->name + ' ' + number(e.coef);
  }
  return out;
}

class ChemFixture : public ::testing::Test {
 protected:
  ChemFixture() : driver(settings) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path = std::filesystem::temp_directory_path() / ("velquar_chem_" + name + ".out");
    driver.output_stream = Stream::open(path.string(), "w");
  }
  ~ChemFixture() override {
    driver.output_stream.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }

  // What was written to the output file since the last call.
  std::string take_output() {
    driver.output_stream.flush();
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::string fresh = text.substr(std::min(seen, text.size()));
    seen = text.size();
    return fresh;
  }

  Settings settings;
  Driver driver;
  ChemDatabase db;
  parse_context ctx;
  std::filesystem::path path;
  size_t seen = 0;
};

}  // namespace velquar::testing
