// --shard K/N: each share of a list checks names K, K+N, K+2N ... in input
// order, so that the N shares together check every name of one whole run
// exactly once; a share's K/N that is not that is a usage error.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::lot_run;

// How the names reach the companion.
enum class given { arguments, lines, nul_separated, list_file };

struct list_row {
  const char* what;
  given how;
  std::vector<std::string> names;
};

// The records of a run, one a line (each ends in its line feed).
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::size_t next = end == std::string::npos ? out.size() : end + 1;
    lines.push_back(out.substr(at, next - at));
    at = next;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& names, char separator) {
  std::string bytes;
  for (const std::string& name : names) (bytes += name) += separator;
  return bytes;
}

lot_run run_of(const batch_dir& batch, const list_row& row, std::vector<std::string> options) {
  options.insert(options.begin(), {"-j", "3"});
  switch (row.how) {
    case given::arguments:
      options.push_back("--");
      options.insert(options.end(), row.names.begin(), row.names.end());
      return {options, std::nullopt, {}};
    case given::lines: return {options, joined(row.names, '\n'), {}};
    case given::nul_separated:
      options.push_back("-0");
      return {options, joined(row.names, '\0'), {}};
    case given::list_file:
      options.insert(options.end(), {"-0", "-a", batch.write_file("list", joined(row.names, '\0')).string()});
      return {options, std::nullopt, {}};
  }
  return {};
}

// Under Wine each run costs seconds: there, the rows that take no odd byte
// and differ in how the list ends (the code that deals is the same).
std::vector<list_row> list_rows() {
  std::vector<std::string> plain;
  for (int i = 0; i < 10; ++i) plain.push_back("d" + std::to_string(i));
  std::vector<list_row> rows = {
      {"ten lines on standard input", given::lines, plain},
      {"an empty list", given::lines, {}},
      {"fewer names than shares", given::arguments, {"d1", "d2"}},
  };
  if (lot_test::on_windows()) return rows;
  rows.push_back({"ten names as arguments", given::arguments, plain});
  rows.push_back({"an empty list, NUL-separated", given::nul_separated, {}});
  rows.push_back({"names that are missing", given::lines, {"d1", "absent", "d2", "", "d3"}});
  const std::vector<std::string> odd = {"a b",    "-q", "--shard=0/1", "l1\nl2", "\xE9\xFF", "d1",
                                        "tab\tx", "d2", "-",           "d3",     " lead",   "back\\slash"};
  std::vector<std::string> odd_lines;
  for (const std::string& name : odd) {
    if (name.find('\n') == std::string::npos) odd_lines.push_back(name);
  }
  rows.push_back({"odd names as arguments", given::arguments, odd});
  rows.push_back({"odd names, NUL-separated", given::nul_separated, odd});
  rows.push_back({"odd names in a list file", given::list_file, odd});
  rows.push_back({"odd names on lines", given::lines, odd_lines});
  return rows;
}

void make_data(const batch_dir& batch, const list_row& row) {
  for (std::size_t i = 0; i < row.names.size(); ++i) {
    const std::string& name = row.names[i];
    if (name.empty() || name == "absent" || name == "-") continue;
    // Every third one refused, so that statuses differ between shares.
    batch.data_set(name, i % 3 == 2 ? std::string_view("x\n") : lot_test::passing_descriptor);
  }
}

TEST(LotShard, SharesTogetherAreOneWholeRun) {
  for (const list_row& row : list_rows()) {
    batch_dir batch;
    make_data(batch, row);
    const auto whole = batch.run(run_of(batch, row, {"-q"}));
    const std::vector<std::string> records = lines_of(whole.out);
    ASSERT_EQ(records.size(), row.names.size()) << row.what << ": " << whole.out << whole.err;
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      std::vector<std::vector<std::string>> shares;
      int worst = 0;
      for (std::size_t k = 0; k < count; ++k) {
        const std::string part = std::to_string(k) + "/" + std::to_string(count);
        const auto got = batch.run(run_of(batch, row, {"-q", "--shard", part}));
        std::string expected;
        for (std::size_t i = k; i < records.size(); i += count) expected += records[i];
        EXPECT_EQ(got.out, expected) << row.what << ", share " << part;
        EXPECT_EQ(got.err, "") << row.what << ", share " << part;
        worst = got.exit_status > worst ? got.exit_status : worst;
        shares.push_back(lines_of(got.out));
      }
      // Merged as the manual page says: a record of each share in turn.
      std::string merged;
      for (std::size_t i = 0; i < records.size(); ++i) {
        const std::vector<std::string>& share = shares[i % count];
        if (i / count < share.size()) merged += share[i / count];
      }
      EXPECT_EQ(merged, whole.out) << row.what << ", " << count << " shares";
      EXPECT_EQ(worst, whole.exit_status) << row.what << ", " << count << " shares";
    }
  }
}

// Any value but K/N with 0 <= K < N in decimal digits: status 64, its message.
TEST(LotShard, BadShareIsAUsageError) {
  batch_dir batch;
  for (const char* value : {"", "1", "1/1", "2/1", "0/0", "-1/2", "a/2", "0/2/3", "+0/2", " 0/2", "0/ 2", "0/2 ",
                            "0x1/2", "/2", "0/", "0/1000000000", "1000000000/1000000001", "0.5/2"}) {
    const auto result = batch.run({{"--shard", value}, ""});
    EXPECT_EQ(result.exit_status, 64) << value;
    EXPECT_EQ(result.out, "") << value;
    EXPECT_EQ(result.err, test_support::as_written(std::string("vx_h308d2e5-lot : part invalide (K/N, 0 <= K < N) : ") +
                                                   value + "\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n"))
        << value;
  }
  const auto missing = batch.run({{"--shard"}, ""});
  EXPECT_EQ(missing.exit_status, 64);
  EXPECT_EQ(missing.err, test_support::as_written("vx_h308d2e5-lot : valeur manquante : --shard\n"
                                                  "vx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n"));
}

// The edges that are shares: the largest N, leading zeros, the = form.
TEST(LotShard, EdgesOfAShareAreTaken) {
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  const std::string record = lot_test::tsv("a", "pass", "OK", "releve_2026_03.dat");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{"--shard", "0/999999999", "a"}, record},
      {{"--shard", "999999998/999999999", "a"}, ""},
      {{"--shard=00/01", "a", "a"}, record + record},
      {{"--shard=1/2", "a", "a", "a"}, record},
      {{"--shard", "0/2", "--shard", "1/2", "a", "a"}, record},  // the last one given counts
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), "-q");
    const auto result = batch.run({args, std::nullopt, {}});
    EXPECT_EQ(result.out, row.out) << args[2];
    EXPECT_EQ(result.exit_status, 0) << args[2];
  }
}

}  // namespace
