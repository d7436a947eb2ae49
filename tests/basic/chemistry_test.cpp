// The seam to the chemistry: arguments reach the host as read, values come
// back, and a host can raise a BASIC error.

#include "basic_fake_host.h"
#include "base/cformat.h"

namespace velquar::basic {
namespace {

// Runs BASIC programs against a host that logs each chemistry call as text and answers with simple
// known values, so the tests see both what the interpreter passes out and what it does with the
// result. A PUT reaches put_value, which appends to a list; a GET comes through call_function and
// searches that list. The result of a SAVE lands in the moles vector inherited from the fake host.
struct chemistry_host : testing_support::fake_host {
  std::string calls;  // one line per call: keyword, names, integers
  std::vector<double> parameters{1.5, 2.5};
  std::vector<std::pair<std::vector<int>, double>> saved;

  double call_function(const basic_call& call) override {
    calls += std::string(keyword_name(call.token));
    for (const auto& n : call.names) calls.append(" [").append(n).append("]");
    for (int i : call.integers) calls += " " + std::to_string(i);
    calls += "\n";
    switch (call.token) {
      case TOKEN_PARM: {
        int i = call.integers[0];
        // BASIC subscripts start at 1: with two parameters, 1 and 2 map to elements 0 and 1, and 3
        // raises the error.
        if (i < 1 || i > static_cast<int>(parameters.size()))
          report_basic_error(*this, "Parameter subscript out of range.");
        return parameters[static_cast<std::size_t>(i - 1)];
      }
      case TOKEN_GET:
        for (const auto& [key, v] : saved)
          if (std::equal(key.begin(), key.end(), call.integers.begin(), call.integers.end())) return v;
        return 0;
      default:
        return 10;
    }
  }
  void put_value(double value, std::span<const int> key) override {
    saved.emplace_back(std::vector<int>(key.begin(), key.end()), value);
  }
};

class BasicChemistry : public ::testing::Test {
 protected:
  void SetUp() override { load_basic_keywords(keywords, host); }
  int run(const std::string& text) {
    int rc = compile_basic_program(text, program, keywords, host);
    return rc != 0 ? rc : run_basic_program("run", program, keywords, host);
  }
  chemistry_host host;
  basic_keywords keywords;
  basic_program program;
};

TEST_F(BasicChemistry, ArgumentsReachTheHostAsWritten) {
  ASSERT_EQ(run("10 n$ = \"Hfo\"\n"
                "20 SAVE ACT(\"Ca+2\") + SI \"Cal\" + SURF(\"Ca\", n$) + EDL(\"psi\") + MU + TK + PARM(2) + GET(3 - 1, 1) + EXISTS()"),
            0)
      << host.errors;
  // Arguments are evaluated before the call, so GET(3 - 1, 1) is logged as "2 1" and n$ as its
  // text.
  EXPECT_EQ(host.calls,
            "ACT [Ca+2]\nSI [Cal]\nSURF [Ca] [Hfo]\nEDL [psi]\nMU\nTK\nPARM 2\nGET 2 1\nEXISTS\n");
  ASSERT_EQ(host.moles.size(), 1u);
}

TEST_F(BasicChemistry, SiTakesAStringPrimary) {
  // SI "Cal" + n$ would be SI("Cal") + n$: a number plus a string.
  EXPECT_EQ(run("10 n$ = \"x\": SAVE SI \"Cal\" + n$"), BASIC_ERROR);
  EXPECT_EQ(host.errors, "ERROR: Type mismatch error\nERROR:  in line 10\n");
}

TEST_F(BasicChemistry, PutThenGetRoundTrips) {
  ASSERT_EQ(run("10 PUT(5, 1, 2)\n20 SAVE GET(1, 2) * 10 + GET(2, 1)"), 0) << host.errors;
  // GET(2, 1) finds no such key and reads 0, so the order of subscripts matters: 5 * 10 + 0 = 50.
  EXPECT_EQ(host.moles.at(0), 50);
}

TEST_F(BasicChemistry, HostRaisesBasicError) {
  EXPECT_EQ(run("10 A = PARM(1)\n20 A = PARM(3)"), BASIC_ERROR);
  EXPECT_EQ(host.errors, "ERROR: Parameter subscript out of range.\nERROR:  in line 20\n");
}

TEST_F(BasicChemistry, ChemistryKeywordsAreNotVariableNames) {
  EXPECT_EQ(run("10 M = 1"), BASIC_ERROR);
  EXPECT_EQ(host.errors, "ERROR: Illegal command\nERROR:  in line 10\n");
}

}  // namespace
}  // namespace velquar::basic
