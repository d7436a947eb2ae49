// velquar::mpi::Cells: the cells over 2 and 4 ranks, in even blocks and in
// blocks that cut the calculation's chunks, react bit for bit as over one.
#include <gtest/gtest.h>

#include "mpi/mpi_run.h"

using velquar::testing::mpirun;
using velquar::testing::ProgramResult;
using velquar::testing::TempDir;

TEST(MpiCells, OverRanksEqualOneRankBitForBit) {
  TempDir d;
  auto run = [&](int ranks, const std::string& blocks, int threads) {
    const std::string out = "r" + std::to_string(ranks) + blocks + std::to_string(threads);
    const ProgramResult r = mpirun(d.path(), ranks, {VELQUAR_CELLS_CHECK, VELQUAR_DATABASE, out, blocks,
                                                     std::to_string(threads)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return d.read(out);
  };
  const std::string one = run(1, "even", 1);
  ASSERT_NE(one.find("\n69 "), std::string::npos) << one;
  for (const auto& [ranks, blocks, threads] : std::vector<std::tuple<int, std::string, int>>{
           {2, "even", 1}, {4, "even", 2}, {2, "uneven", 1}, {4, "uneven", 1}}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks, " + blocks + ", " + std::to_string(threads) + " threads");
    EXPECT_EQ(run(ranks, blocks, threads), one);
  }
}

TEST(MpiCells, FaultyBlocksRaiseOnEveryRank) {
  TempDir d;
  // On 3 ranks only rank 0 gives its block: every rank stops with the message.
  const ProgramResult r = mpirun(d.path(), 3, {VELQUAR_CELLS_CHECK, VELQUAR_DATABASE, "x", "uneven", "1"});
  EXPECT_NE(r.exit_code, 0);
  for (const char* rank : {"rank 0: ", "rank 1: ", "rank 2: "})
    EXPECT_NE(r.err.find(std::string(rank) + "local_cells must be given on every rank or on none."), std::string::npos)
        << r.err;
}
