// The recipes of the README and of the guide's "Batches and scripts", run as
// they stand on a small tree of data sets, and the same recipes in the
// companion's manual page. Those of "Across machines" need hosts:
// tests/multihost runs them; the cmd loop runs in tests/ci/windows.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;

// What tests/support/recipe.sh, the one reader of the documents' recipes,
// writes for these arguments after the source directory.
std::string recipe_tool(const std::vector<std::string>& args) {
  const std::filesystem::path source(VX_SOURCE_DIR);
  test_support::run_options options;
  options.args = {(source / "tests/support/recipe.sh").string(), source.string()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  const auto result = test_support::run_program("/bin/sh", options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

// Every recipe of the README and the guides, by name; a name that the
// documents hold twice is a fault of its own.
std::map<std::string, std::string> document_recipes() {
  std::map<std::string, std::string> recipes;
  std::istringstream names(recipe_tool({}));
  for (std::string name; std::getline(names, name);) {
    EXPECT_EQ(recipes.count(name), 0U) << "two recipes named " << name;
    recipes[name] = recipe_tool({name});
  }
  return recipes;
}

// The page's example blocks as the reader sees them: its escapes undone.
std::string page_examples() {
  std::istringstream page(test_support::read_file(std::filesystem::path(VX_SOURCE_DIR) / "doc/vx_h308d2e5-lot.1"));
  std::string examples;
  std::string line;
  bool inside = false;
  while (std::getline(page, line)) {
    if (line == ".EX" || line == ".EE") {
      inside = line == ".EX";
      examples += "\n";
      continue;
    }
    if (!inside) continue;
    for (const auto& [escape, text] : {std::pair{"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}}) {
      for (std::size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at + 1)) {
        line.replace(at, std::string(escape).size(), text);
      }
    }
    examples += line + "\n";
  }
  return examples;
}

TEST(LotRecipes, ManualPageShowsTheDocumentsRecipes) {
  const auto recipes = document_recipes();
  for (const char* name : {"front_page", "find_lot", "plain_loop", "xargs", "parallel", "cmd_loop", "parallel_ssh", "slurm_array"}) {
    EXPECT_EQ(recipes.count(name), 1U) << "no recipe " << name;
  }
  const std::string examples = page_examples();
  for (const auto& [name, text] : recipes) {
    EXPECT_NE(examples.find("\n" + text + "\n"), std::string::npos) << name << ":\n" << text;
  }
}

struct recipe_row {
  const char* name;
  std::string out;                   // what the recipe writes on standard output
  const char* file;                  // a file it leaves, or none
  std::string file_content;
};

// data/a passes, data/b is rejected, data/c holds no descriptor.
TEST(LotRecipes, EachRecipeRunsOnATreeOfDataSets) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX shell recipes; the cmd loop runs in tests/ci/windows.sh";
  const auto recipes = document_recipes();
  const std::string pass = "releve_2026_03.dat";
  const std::string erreur1 = "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU";
  for (const recipe_row& row : std::initializer_list<recipe_row>{
           {"find_lot", "reject ERREUR1 data/b\nfailure NAME_ERROR data/c\n", "results.tsv",
            "data/a\tpass\tOK\t" + pass + "\ndata/b\treject\tERREUR1\t" + erreur1 +
                "\ndata/c\tfailure\tNAME_ERROR\ts-fileio:889\n"},
           {"plain_loop", "pass: data/a/ " + pass + "\nreject: data/b/\nfailure: data/c/\n", nullptr, ""},
           {"xargs", "0 0 data/a/\n0 2 data/b/\n1 0 data/c/\n", "data/c/.vx.err",
            "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n"},
           {"parallel", "data/a\tNom du fichier = " + pass + "\ndata/b\t" + erreur1 + "\nfailure: cd data/c && vx_h308d2e5\n",
            nullptr, ""},
           {"front_page", "data/a\tpass\tOK\t" + pass + "\ndata/b\treject\tERREUR1\t" + erreur1 +
                "\ndata/c\tfailure\tNAME_ERROR\ts-fileio:889\n", nullptr, ""},
       }) {
    ASSERT_EQ(recipes.count(row.name), 1U) << row.name;
    batch_dir batch;
    batch.data_set("data/a", passing_descriptor);
    batch.data_set("data/b", "x\n");
    std::filesystem::create_directories(batch.path() / "data/c");
    const auto script = batch.write_file("recipe.sh", recipes.at(row.name));
    test_support::run_options options;
    options.cwd = batch.path();
    options.env = {{"PATH", lot_test::lot_path().parent_path().string() + ":" + std::getenv("PATH")},
                   {"HOME", batch.path().string()}};
    options.args = {script.string()};
    const auto result = test_support::run_program("/bin/bash", options);
    // "@" stands for the tree's absolute name.
    auto absolute = [&](std::string text) {
      for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        text.replace(at, 1, batch.path().string());
      }
      return text;
    };
    EXPECT_EQ(result.out, absolute(row.out)) << row.name << "\n" << result.err;
    if (row.file != nullptr) {
      EXPECT_EQ(test_support::read_file(batch.path() / row.file), absolute(row.file_content)) << row.name;
    }
  }
}

}  // namespace
