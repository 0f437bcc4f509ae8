// The companion where batches really run: hung checks, stop signals, a
// reader that leaves, closed or odd standard streams, inherited state,
// checkers that cannot start, limits lowered while it runs. Each row is a
// shell command line run in a fresh directory of data sets; after each, no
// process may be left in that directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;

struct hostile_row {
  const char* situation;
  const char* command;  // run by /bin/sh; $LOT the companion, $CK the checker
  const char* out;      // @DIR@ is the directory, @A@ and @B@ the records of a and b
  const char* err;      // the same; nullptr: not compared (a summary with its times)
  int status;
};

std::string expand(std::string text, const batch_dir& batch) {
  const std::pair<std::string, std::string> marks[] = {
      {"@A@", "a\tpass\tOK\treleve_2026_03.dat\n"},
      {"@B@", "b\tpass\tOK\treleve_2026_03.dat\n"},
      {"@DIR@", std::filesystem::canonical(batch.path()).string()},
  };
  for (const auto& [mark, value] : marks) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// Two data sets that pass, one whose descriptor is a FIFO that no one
// writes (a check that never ends), and stand-in checkers.
void make_scene(const batch_dir& batch) {
  batch.data_set("a", passing_descriptor);
  batch.data_set("b", passing_descriptor);
  std::filesystem::create_directory(batch.path() / "fifo");
  ASSERT_EQ(mkfifo((batch.path() / "fifo/VX_H308D2E1.txt").c_str(), 0644), 0);
  const std::string checker = test_support::checker_path().string();
  batch.script("tree", "sleep 300 & sleep 300 & wait");
  batch.script("leaver", "sleep 300 &\nexec " + checker);
  batch.script("slow", "sleep 3\nexec " + checker);
  batch.write_file("interpreter_missing", "#!/no/such/interpreter\nexit 0\n");
  chmod((batch.path() / "interpreter_missing").c_str(), 0755);
  batch.write_file("garbage", "not a program\n");
  chmod((batch.path() / "garbage").c_str(), 0755);
  batch.write_file("list", "a\nb\n");
  // What a check must find: only 0, 1 and 2 open, and 3, the side channel
  // that VX_H308D2E5_WHERE_FD names, a pipe; the null device as its input, no signal blocked or ignored, a process group of its own.
  // The shell's own builtins read its start state: a command it waits for
  // would see the mask that the shell sets while it waits.
  batch.script("clean",
               "while read -r key value; do case $key in SigBlk:) blocked=$value;; SigIgn:) ignored=$value;; esac;"
               " done < /proc/$$/status\n"
               "for fd in 4 5 6 7 8 9; do [ -e /proc/$$/fd/$fd ] && echo \"descripteur $fd\" >&2; done\n"
               "case \"$VX_H308D2E5_WHERE_FD:$(readlink /proc/$$/fd/3)\" in 3:pipe:*) ;; *) echo 'canal' >&2;; esac\n"
               "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || echo 'entree' >&2\n"
               "[ \"$blocked\" = 0000000000000000 ] || echo \"masque $blocked\" >&2\n"
               // glibc's posix_spawn sets its own two signals (32, 33) aside until the exec.
               "case $ignored in 0000000000000000|0000000180000000) ;; *) echo \"ignores $ignored\" >&2;; esac\n"
               "set -- $(cut -d' ' -f5 /proc/$$/stat); [ \"$1\" = $$ ] || echo 'groupe' >&2\n"
               "exec " + checker);
}

const hostile_row rows[] = {
    {"a FIFO descriptor past its deadline", "$LOT -q -t 0.3 fifo a",
     "fifo\tfailure\tTIMEOUT\tdelai de 0,3 s depasse\n@A@", "", 2},
    {"the deadline from the environment", "VX_H308D2E5_TIMEOUT=0.25 $LOT -q fifo",
     "fifo\tfailure\tTIMEOUT\tdelai de 0,25 s depasse\n", "", 2},
    {"a script checker's tree past its deadline", "$LOT -q -t 0.3 --checker ./tree a",
     "a\tfailure\tTIMEOUT\tdelai de 0,3 s depasse\n", "", 2},
    {"a reader that leaves while a check hangs", "$LOT -q -j 2 a fifo | head -n 1", "@A@", "", 0},
    {"TERM during a hang", "$LOT -q a fifo & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"status $?\"",
     "@A@status 143\n", "", 0},
    {"HUP during a hang", "$LOT -q a fifo & p=$!; sleep 0.5; kill -HUP $p; wait $p; echo \"status $?\"",
     "@A@status 129\n", "", 0},
    {"INT during a hang", "$LOT -q a fifo & p=$!; sleep 0.5; kill -INT $p; wait $p; echo \"status $?\"",
     "@A@status 130\n", "", 0},
    {"TERM while a script checker's children run",
     "$LOT -q --checker ./tree a & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"status $?\"", "status 143\n", "", 0},
    {"a checker that leaves a child behind", "$LOT -q --checker ./leaver a", "@A@", "", 0},
    // A shell's trap '' CHLD is not passed on; a Perl daemon's is.
    {"SIGCHLD ignored by the parent", "perl -e '$SIG{CHLD} = \"IGNORE\"; exec @ARGV' $LOT -q a b", "@A@@B@", "", 0},
    {"inherited descriptors 5 and 7, signals ignored",
     "trap '' INT QUIT TERM HUP USR1 PIPE; $LOT -q --checker ./clean a 5</dev/null 7>/dev/null", "@A@", "", 0},
    {"a closed standard output", "$LOT -q a >&-; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : la sortie standard est fermee\n", 0},
    {"a closed standard input", "$LOT -q <&-; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : l'entree standard est fermee\n", 0},
    {"a closed standard input, names as arguments", "$LOT -q a <&-", "@A@", "", 0},
    {"a missing checker", "$LOT -q --checker ./none a b", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./none : aucun fichier ou repertoire de ce nom\n", 2},
    {"a checker in no known format", "$LOT -q --checker ./garbage a b", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./garbage : format d'executable inconnu\n", 2},
    {"a script checker whose interpreter is missing", "$LOT -q --checker ./interpreter_missing a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./interpreter_missing : interpreteur "
     "introuvable\n",
     2},
    {"the open-file limit lowered while it waits",
     // The next name wakes the wait, which cannot watch what it watched.
     "{ echo a; sleep 0.8; echo b; } | $LOT -q -j 2 --checker ./slow & p=$!; sleep 0.4; prlimit --pid $p --nofile=3:3;"
     " wait $p; echo \"status $?\"",
     "status 2\n", "vx_h308d2e5-lot : attente refusee par le systeme : limite de fichiers ouverts depassee\n", 0},
    {"a file-size limit on its output", "ulimit -f 0; $LOT -q a > out; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : ecriture refusee sur la sortie standard : fichier trop grand\n", 0},
    {"an option after a name", "$LOT a -q", "@A@", "", 0},
    {"combined short options", "printf 'a\\0b\\0' | $LOT -q0", "@A@@B@", "", 0},
    {"POSIXLY_CORRECT: options end at the first name", "POSIXLY_CORRECT=1 $LOT a -q 2>/dev/null",
     "@A@-q\tfailure\tNOT_A_DIRECTORY\taucun fichier ou repertoire de ce nom\n", "", 2},
    {"the list from a file", "$LOT -q -a list", "@A@@B@", "", 0},
    {"the list from a file, not readable", "$LOT -q -a none", "",
     "vx_h308d2e5-lot : liste illisible : none : erreur systeme 2\n", 2},
    {"an unknown short option", "$LOT -qx a", "",
     "vx_h308d2e5-lot : option inconnue : -x\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n", 64},
    {"an option without its value", "$LOT a -j", "",
     "vx_h308d2e5-lot : valeur manquante : -j\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n", 64},
    {"a deadline that is no number", "$LOT --timeout=soon a", "",
     "vx_h308d2e5-lot : delai invalide : soon\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n", 64},
    {"-h", "$LOT -h | head -n 1", "Usage : vx_h308d2e5-lot [OPTION]... [REPERTOIRE]...\n", "", 0},
};

TEST(LotHostile, EachSituationEndsRightAndLeavesNoProcess) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX shells, FIFOs, signals and /proc: no Windows build can show these";
  for (const hostile_row& row : rows) {
    SCOPED_TRACE(row.situation);
    batch_dir batch;
    make_scene(batch);
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {"-c", row.command};
    options.env = {{"LOT", lot_test::lot_path().string()}, {"CK", test_support::checker_path().string()}};
    options.timeout_seconds = 30;
    const auto result = test_support::run_program("/bin/sh", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, expand(row.out, batch));
    if (row.err != nullptr) {
      EXPECT_EQ(result.err, expand(row.err, batch));
    }
    EXPECT_EQ(result.exit_status, row.status);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

}  // namespace
