// The recipes of the README and of the guide's "Batches and scripts", run as
// they stand on a small tree of data sets, and the same recipes in the
// companion's manual page. Those of "Across machines" need hosts:
// tests/multihost runs them; the cmd loop runs in tests/ci/windows.sh.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// A recipe run by bash as a user would paste it, from the batch's directory,
// with the companion and the checker of this build first on PATH.
test_support::run_result run_recipe(const batch_dir& batch, const std::string& recipe) {
  const auto script = batch.write_file("recipe.sh", recipe);
  test_support::run_options options;
  options.cwd = batch.path();
  options.env = {{"PATH", lot_test::lot_path().parent_path().string() + ":" + std::getenv("PATH")},
                 {"HOME", batch.path().string()}};
  options.args = {script.string()};
  return test_support::run_program("/bin/bash", options);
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
           {"xargs", "0 0 data/a/\n0 2 data/b/\n1 0 data/c/\n", "checks/c.err",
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
    const auto result = run_recipe(batch, recipes.at(row.name));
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

// Every entry below `dir`, links not followed: its name, kind, mode, owner,
// size, modification time and, for a link, its target; what a write there
// would change.
std::string tree_state(const std::filesystem::path& dir) {
  std::ostringstream state;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) != 0) {
      state << entry.path().string() << " lstat failed\n";
      continue;
    }
    state << entry.path().string() << " mode " << std::oct << status.st_mode << std::dec << " owner "
          << status.st_uid << ":" << status.st_gid << " size " << status.st_size << " mtime "
          << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
    if (S_ISLNK(status.st_mode)) state << " -> " << std::filesystem::read_symlink(entry.path()).string();
    state << "\n";
  }
  return state.str();
}

// A landing zone as a root job meets it: data/d belongs to another user, who
// made the names that recipes once wrote inside each directory links to a
// file that only root may read. Run as root, no recipe writes inside the
// data directories: the file and the whole tree under data are as they were.
TEST(LotRecipes, AsRootNoRecipeWritesInsideTheDataDirectories) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX shell recipes; the cmd loop runs in tests/ci/windows.sh";
  if (geteuid() != 0) GTEST_SKIP() << "needs root, which the recipes are run as here (CI runs as root)";
  constexpr uid_t other_user = 65534;
  constexpr gid_t other_group = 65534;
  const auto recipes = document_recipes();
  for (const char* name : {"front_page", "find_lot", "plain_loop", "xargs", "parallel"}) {
    ASSERT_EQ(recipes.count(name), 1U) << name;
    batch_dir batch;
    batch.data_set("data/a", passing_descriptor);
    batch.data_set("data/b", "x\n");
    std::filesystem::create_directories(batch.path() / "data/c");
    const std::string secret_line = "root:$6$sel$empreinte:19000:0:99999:7:::\n";
    const auto secret = batch.write_file("secret", secret_line);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    batch.data_set("data/d", passing_descriptor);
    const auto other = batch.path() / "data/d";
    for (const char* planted : {".vx.out", ".vx.err", ".vx.status"}) {
      std::filesystem::create_symlink(secret, other / planted);
      ASSERT_EQ(lchown((other / planted).c_str(), other_user, other_group), 0) << planted;
    }
    ASSERT_EQ(chown((other / "VX_H308D2E1.txt").c_str(), other_user, other_group), 0);
    ASSERT_EQ(chown(other.c_str(), other_user, other_group), 0);
    const std::string before = tree_state(batch.path() / "data");
    struct stat secret_before {};
    ASSERT_EQ(stat(secret.c_str(), &secret_before), 0);

    const auto result = run_recipe(batch, recipes.at(name));

    EXPECT_EQ(test_support::read_file(secret), secret_line) << name << "\n" << result.err;
    struct stat secret_after {};
    ASSERT_EQ(stat(secret.c_str(), &secret_after), 0);
    EXPECT_EQ(secret_after.st_mtim.tv_sec, secret_before.st_mtim.tv_sec) << name;
    EXPECT_EQ(secret_after.st_mtim.tv_nsec, secret_before.st_mtim.tv_nsec) << name;
    EXPECT_EQ(secret_after.st_mode, secret_before.st_mode) << name;
    EXPECT_EQ(tree_state(batch.path() / "data"), before) << name << " wrote inside the data directories";
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{}) << name;
  }
}

}  // namespace
