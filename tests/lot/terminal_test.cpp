// On a terminal, standard error shows the progress line, redrawn in place,
// and the summary; -q keeps it silent there too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;

// Runs the companion in `dir` with standard error on a new terminal and
// standard output on /dev/null or the same terminal; gives what the terminal showed.
std::string on_terminal(const batch_dir& dir, std::vector<std::string> args, bool records_too = false) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const std::string slave_name = ptsname(master);
  const std::string program = lot_test::lot_path().string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR);
    const int null = open("/dev/null", O_RDWR);
    if (slave < 0 || null < 0 || dup2(null, 0) < 0 || dup2(records_too ? slave : null, 1) < 0 || dup2(slave, 2) < 0) _exit(125);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  for (;;) {
    pollfd polled{master, POLLIN, 0};
    if (poll(&polled, 1, 500) <= 0) {
      if (waitpid(child, nullptr, WNOHANG) == child) break;
      continue;
    }
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the terminal closes with its last writer
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  waitpid(child, nullptr, 0);
  close(master);
  return shown;
}

TEST(LotTerminal, ProgressLineThenSummary) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.data_set("b", "x\n");
  const std::string shown = on_terminal(batch, {"-j", "1", "a", "b", "a"});
  // Drawn from the start of the line, then blanked before the summary.
  const std::size_t line = shown.find(" repertoires");
  ASSERT_NE(line, std::string::npos) << shown;
  const std::size_t start = shown.rfind('\r', line);
  ASSERT_NE(start, std::string::npos) << shown;
  const std::string count = shown.substr(start + 1, line - start - 1);
  EXPECT_TRUE(count == "0" || count == "1" || count == "2" || count.ends_with(" / 3")) << count;
  const std::size_t summary = shown.find("\rvx_h308d2e5-lot : 3 repertoires en ");
  ASSERT_NE(summary, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(summary - 2, 2), "  ") << "the progress line blanked first";
  EXPECT_NE(shown.find(" s : 2 pass, 1 reject, 0 failure\r\n", summary), std::string::npos) << shown;
  EXPECT_EQ(on_terminal(batch, {"-q", "a", "b"}), "");
  // Records on the terminal as well: no line is redrawn over them.
  const std::string with_records = on_terminal(batch, {"a", "b"}, true);
  for (std::size_t cr = with_records.find('\r'); cr != std::string::npos; cr = with_records.find('\r', cr + 1)) {
    EXPECT_EQ(with_records[cr + 1], '\n') << with_records;
  }
  EXPECT_NE(with_records.find("a\tpass\tOK\treleve_2026_03.dat\r\n"), std::string::npos) << with_records;
}

// The names' count is known from the start when they are arguments or come
// from a list file: the first line drawn shows it.
TEST(LotTerminal, TotalFromTheStartForArgumentsAndListFiles) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.write_file("list", "a\na\na\n");
  batch.write_file("list0", std::string("a\0a\0a", 5));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a", "a", "a"}, {"-a", "list"}, {"-0", "-a", "list0"}}) {
    const std::string shown = on_terminal(batch, args);
    EXPECT_NE(shown.find("\r0 / 3 repertoires"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rvx_h308d2e5-lot : 3 repertoires en "), std::string::npos) << shown;
  }
}

// A share's count is its part of the known count: N names dealt into 3
// shares give each N / 3, the first N mod 3 one more; a share that gets no
// name shows no total.
TEST(LotTerminal, TotalOfAShareIsItsPartOfTheList) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.write_file("list", "a\na\na\na\n");
  const struct {
    std::vector<std::string> args;
    const char* first_line;
    const char* summary;
  } rows[] = {
      {{"--shard", "0/3", "a", "a", "a", "a"}, "\r0 / 2 repertoires", "\rvx_h308d2e5-lot : 2 repertoires en "},
      {{"--shard", "1/3", "a", "a", "a", "a"}, "\r0 / 1 repertoires", "\rvx_h308d2e5-lot : 1 repertoires en "},
      {{"--shard", "2/3", "-a", "list"}, "\r0 / 1 repertoires", "\rvx_h308d2e5-lot : 1 repertoires en "},
      {{"--shard", "4/7", "-a", "list"}, "\r0 repertoires", "\rvx_h308d2e5-lot : 0 repertoires en "},
  };
  for (const auto& row : rows) {
    const std::string shown = on_terminal(batch, row.args);
    EXPECT_NE(shown.find(row.first_line), std::string::npos) << row.args[1] << ": " << shown;
    EXPECT_NE(shown.find(row.summary), std::string::npos) << row.args[1] << ": " << shown;
  }
}

// --explain on a terminal: under each refusal, the read, what it expected,
// what it found with visible marks, and the trap; the terminal ends its
// lines with CR LF.
struct explain_row {
  const char* dir;
  std::string descriptor;
  std::string explanation;
};

std::string terminal_lines(std::initializer_list<std::string> lines) {
  std::string shown;
  for (const std::string& line : lines) shown += line + "\r\n";
  return shown;
}

TEST(LotTerminal, ExplainUnderEachRefusal) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  const std::string head = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n";
  const std::string up_to_name = head + "2\n\\\\FICHIERS\nx\n";
  const std::vector<explain_row> rows = {
      {"bom", "\xEF\xBB\xBF" + head,
       terminal_lines({"  lecture 1 (molvan_pesket), ligne 1, colonne 1",
                       "  attendu : \\\\MOLVAN-PESKET, 15 octets, seul sur la premiere ligne",
                       "  trouve  : <BOM>\\\\MOLVAN-PESKET (18 octets)",
                       "  cause probable : une marque d'ordre des octets (BOM) en tete du fichier : l'enregistrer "
                       "sans BOM"})},
      {"blank", "\\\\MOLVAN-PESKET\n\\\\FORMAT \t\r\n",
       terminal_lines({"  lecture 2 (format), ligne 2, colonne 1",
                       "  attendu : \\\\FORMAT, 8 octets, seul sur la ligne suivante",
                       "  trouve  : \\\\FORMAT <TAB><CR> (11 octets)", "  cause probable : un blanc apres le mot-cle"})},
      {"code", head + "  3\n",
       terminal_lines({"  lecture 3 (code_format), ligne 3, colonne 3",
                       "  attendu : le code format, un entier egal a 2, apres d'eventuels blancs et lignes vides",
                       "  trouve  : 3 (1 octet)", "  cause probable : le code ne vaut pas 2"})},
      {"fichiers", head + "2\n\\FICHIERS\n",
       terminal_lines({"  lecture 5 (fichiers), ligne 4, colonne 1",
                       "  attendu : \\\\FICHIERS, 10 octets, seul sur la ligne qui suit celle du code",
                       "  trouve  : \\FICHIERS (9 octets)",
                       "  cause probable : un seul antislash : les mots-cles commencent par deux"})},
      {"finend", up_to_name + std::string(80, 'n') + "\n\\\\FINEND\n",
       terminal_lines({"  lecture 8 (finend), ligne 6, colonne 81",
                       "  attendu : \\\\FINEND, 8 octets, seul sur la ligne qui suit le nom", "  trouve  : (ligne vide)",
                       "  cause probable : le nom du fichier de donnees fait 80 octets ou plus : la suite de sa ligne "
                       "est lue a la place de \\\\FINEND"})},
      {"data", head + "\xC3\xA9\n",
       terminal_lines({"  lecture 3 (code_format), ligne 3, colonne 1",
                       "  attendu : le code format, un entier egal a 2, apres d'eventuels blancs et lignes vides",
                       "  trouve  : (aucun entier a cet endroit)",
                       "  cause probable : aucun entier lisible : ecrire 2 seul sur la ligne qui suit \\\\FORMAT"})},
      {"truncated", up_to_name + "d.dat\n",
       terminal_lines({"  lecture 8 (finend), ligne 7, colonne 1",
                       "  attendu : \\\\FINEND, 8 octets, seul sur la ligne qui suit le nom", "  trouve  : (fin du fichier)",
                       "  cause probable : le fichier se termine avant cette lecture : une ligne manque, ou "
                       "\\\\FINEND"})},
  };
  batch_dir batch;
  std::vector<std::string> args = {"-q", "--explain", "-j", "1", "pass"};
  batch.data_set("pass", lot_test::passing_descriptor);
  for (const explain_row& row : rows) {
    batch.data_set(row.dir, row.descriptor);
    args.push_back(row.dir);
  }
  const std::string shown = on_terminal(batch, args, true);
  // The pass has no explanation: the next record follows it at once.
  EXPECT_NE(shown.find("pass\tpass\tOK\treleve_2026_03.dat\r\nbom\t"), std::string::npos) << shown;
  for (const explain_row& row : rows) {
    const std::size_t record = shown.find("\n" + std::string(row.dir) + "\t");
    ASSERT_NE(record, std::string::npos) << shown;
    const std::size_t below = shown.find("\r\n", record) + 2;
    EXPECT_EQ(shown.substr(below, row.explanation.size()), row.explanation) << row.dir;
  }
  // Records on a pipe stay records alone, --explain or not.
  const auto piped = batch.run({args});
  args.erase(args.begin() + 1);
  EXPECT_EQ(piped.out, batch.run({args}).out);
}

}  // namespace
