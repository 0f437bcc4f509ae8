// The companion where batches really run: hung checks, stop signals, a
// reader that leaves, closed or odd standard streams, inherited state,
// checkers that cannot start, limits lowered while it runs. Each row is a
// shell command line run in a fresh directory of data sets; after each, no
// process may be left in that directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
  const char* out;      // @DIR@ is the directory, @A@ and @B@ the records of a and b, @Q@ that of -q
  const char* err;      // the same; nullptr: not compared (a summary with its times)
  int status;
  enum class build { posix, both, windows };
  build shown_by = build::posix;  // the builds that can show it (the Windows one under Wine)
};
constexpr auto both = hostile_row::build::both;
constexpr auto windows_only = hostile_row::build::windows;

std::string expand(std::string text, const batch_dir& batch) {
  const std::pair<std::string, std::string> marks[] = {
      {"@A@", lot_test::tsv("a", "pass", "OK", "releve_2026_03.dat")},
      {"@B@", lot_test::tsv("b", "pass", "OK", "releve_2026_03.dat")},
      {"@Q@", lot_test::tsv("-q", "failure", "NOT_A_DIRECTORY", "aucun fichier ou repertoire de ce nom")},
      {"@T@", lot_test::tsv("a", "failure", "TIMEOUT", "delai de 0,5 s depasse")},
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
// writes (with --any-file, a check that never ends), and stand-in checkers.
void make_scene(const batch_dir& batch) {
  batch.data_set("a", passing_descriptor);
  batch.data_set("b", passing_descriptor);
  std::filesystem::create_directory(batch.path() / "fifo");
  ASSERT_EQ(mkfifo((batch.path() / "fifo/VX_H308D2E1.txt").c_str(), 0644), 0);
  const std::string checker = test_support::checker_path().string();
  batch.script("tree", "sleep 300 & sleep 300 & wait");
  batch.script("leaver", "sleep 300 &\nexec " + checker);
  batch.script("slow", "sleep 3\nexec " + checker);
  // Standard output closed, then more than a pipe holds written to the
  // error or side channel: the companion reads that pipe while the closed
  // one has already ended, so the pipes of one check end apart.
  const std::string past_a_pipe = "i=0; while [ $i -lt 7000 ]; do echo avertissement >&";
  batch.script("output_closed", "exec >&-\n" + past_a_pipe + "2; i=$((i + 1)); done");
  batch.script("streams_closed", "exec >&- 2>&-\n" + past_a_pipe + "3; i=$((i + 1)); done");
  batch.write_file("interpreter_missing", "#!/no/such/interpreter\nexit 0\n");
  chmod((batch.path() / "interpreter_missing").c_str(), 0755);
  // An interpreter that may not be run, and a checker open for writing:
  // each file looks runnable, and its start is refused.
  batch.write_file("not_runnable", "#!/bin/sh\nexit 0\n");
  batch.write_file("interpreter_refused", "#!" + (batch.path() / "not_runnable").string() + "\nexit 0\n");
  chmod((batch.path() / "interpreter_refused").c_str(), 0755);
  batch.script("busy", "exec " + checker);
  batch.write_file("garbage", "not a program\n");
  chmod((batch.path() / "garbage").c_str(), 0755);
  batch.write_file("list", "a\nb\n");
  // Records enough to fill a pipe many times over.
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "no_such_directory_of_a_long_list_" + std::to_string(i) + "\n";
  batch.write_file("big", big);
  // What a check must find: only 0, 1 and 2 open, and 3, the side channel
  // that VX_H308D2E5_WHERE_FD names, a pipe; the null device as its input,
  // no signal blocked or ignored, a process group of its own.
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
    {"a FIFO descriptor past its deadline", "$LOT -q --any-file -t 0.3 fifo a",
     "fifo\tfailure\tTIMEOUT\tdelai de 0,3 s depasse\n@A@", "", 2},
    {"the deadline from the environment", "VX_H308D2E5_TIMEOUT=0.25 $LOT -q --any-file fifo",
     "fifo\tfailure\tTIMEOUT\tdelai de 0,25 s depasse\n", "", 2},
    {"a script checker's tree past its deadline", "$LOT -q -t 0.3 --checker ./tree a",
     "a\tfailure\tTIMEOUT\tdelai de 0,3 s depasse\n", "", 2},
    {"a reader that leaves while a check hangs", "$LOT -q --any-file -j 2 a fifo | head -n 1", "@A@", "", 0},
    {"TERM during a hang", "$LOT -q --any-file a fifo & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"status $?\"",
     "@A@status 143\n", "", 0},
    {"HUP during a hang", "$LOT -q --any-file a fifo & p=$!; sleep 0.5; kill -HUP $p; wait $p; echo \"status $?\"",
     "@A@status 129\n", "", 0},
    {"INT during a hang", "$LOT -q --any-file a fifo & p=$!; sleep 0.5; kill -INT $p; wait $p; echo \"status $?\"",
     "@A@status 130\n", "", 0},
    // The reader takes nothing: the companion waits for it in the one wait,
    // where a stop reaches it; a second stop gives up the records left.
    {"TERM twice while the reader takes nothing",
     "{ $LOT -q -a big & p=$!; sleep 0.5; s=$(date +%s%N); kill -TERM $p; sleep 0.3; kill -TERM $p; wait $p; r=$?;"
     " e=$(date +%s%N); [ $(((e - s) / 1000000)) -lt 2000 ] && echo \"status $r, at once\" >&2; } | sleep 4",
     "", "status 143, at once\n", 0},
    // The wait always has news (names that keep coming): a stop still ends it.
    {"TERM while names keep coming", "yes none | $LOT -q -j 1 >/dev/null & p=$!; sleep 0.5; kill -TERM $p; wait $p;"
     " echo \"status $?\"", "status 143\n", "", 0},
    // One stop while the reader takes nothing: the records complete are
    // written, whole, once it reads again; none if it leaves instead.
    {"TERM while the reader takes nothing, which reads later",
     "{ $LOT -q -a big & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"status $?\" >&2; } | { sleep 1; cat > out; };"
     " grep -cv '^no_such_directory_of_a_long_list_[0-9]*\tfailure\tNOT_A_DIRECTORY\taucun fichier ou repertoire de"
     " ce nom$' out; [ \"$(tail -c 1 out)\" = '' ] && [ -s out ] && echo whole",
     "0\nwhole\n", "status 143\n", 0},
    {"TERM while the reader takes nothing, which then leaves",
     "{ $LOT -q -a big & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"status $?\" >&2; } | sleep 1",
     "", "status 143\n", 0},
    {"TERM while a script checker's children run",
     "$LOT -q --checker ./tree a & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"status $?\"", "status 143\n", "", 0},
    {"a checker that leaves a child behind", "$LOT -q --checker ./leaver a", "@A@", "", 0},
    {"a checker that closes its output first, then writes on to its error", "$LOT -q --checker ./output_closed a",
     "a\tfailure\tUNKNOWN_OUTPUT\tstatut 0 : avertissement\n", "", 2},
    {"a checker that closes its output and error, then writes on to the side channel",
     "$LOT -q --checker ./streams_closed a", "a\tfailure\tUNKNOWN_OUTPUT\tstatut 0\n", "", 2},
    // A shell's trap '' CHLD is not passed on; a Perl daemon's is.
    {"SIGCHLD ignored by the parent", "perl -e '$SIG{CHLD} = \"IGNORE\"; exec @ARGV' $LOT -q a b", "@A@@B@", "", 0},
    {"inherited descriptors 5 and 7, signals ignored",
     "trap '' INT QUIT TERM HUP USR1 PIPE; $LOT -q --checker ./clean a 5</dev/null 7>/dev/null", "@A@", "", 0},
    // Not under Wine: its loader takes a closed descriptor's number for its
    // own connection to the server, so the program finds a pipe there.
    {"a closed standard output", "$LOT -q a >&-; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : la sortie standard est fermee\n", 0},
    {"a closed standard input", "$LOT -q <&-; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : l'entree standard est fermee\n", 0},
    {"a closed standard input, names as arguments", "$LOT -q a <&-", "@A@", "", 0, both},
    {"a missing checker", "$LOT -q --checker ./none a b", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./none : aucun fichier ou repertoire de ce nom\n", 2},
    // From the root the name is joined to "/" alone.
    {"a missing checker named from the root", "cd / && $LOT -q --checker ./no_such_checker_of_vx_h308d2e5 a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : /./no_such_checker_of_vx_h308d2e5 : aucun fichier ou "
     "repertoire de ce nom\n", 2},
    // A relative name where the current directory is gone: that is said, not a name too long.
    {"a checker named from a removed directory", "mkdir gone && cd gone && rmdir ../gone && $LOT -q --checker ./x a", "",
     "vx_h308d2e5-lot : repertoire courant inconnu : aucun fichier ou repertoire de ce nom\n", 2},
    // ...and where it is longer than the room for the checker's name: that is a name too long.
    {"a checker named from too deep a directory",
     // bash, whose cd goes one step at a time where the whole name is past the system's room.
     "exec bash -c 'top=$PWD; d=$(printf %0200d 0); for i in $(seq 22); do mkdir $d && cd $d || exit 9; done;"
     " $LOT -q --checker ./x a; s=$?; cd \"$top\" && rm -rf $d; exit $s'",
     "", "vx_h308d2e5-lot : nom du verificateur trop long\n", 2},
    {"a checker under a file", "$LOT -q --checker ./list/checker a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./list/checker : n'est pas un repertoire\n", 2},
    {"a checker that is a link loop", "ln -s loop loop; $LOT -q --checker ./loop a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./loop : trop de liens symboliques\n", 2},
    {"a checker in no known format", "$LOT -q --checker ./garbage a b", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./garbage : format d'executable inconnu\n", 2},
    {"a script checker whose interpreter is missing", "$LOT -q --checker ./interpreter_missing a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./interpreter_missing : interpreteur "
     "introuvable\n",
     2},
    // --keep-rights: run as root too, the start is refused before any check.
    {"a script checker whose interpreter may not be run", "$LOT -q --keep-rights --checker ./interpreter_refused a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./interpreter_refused : permission refusee\n", 2},
    {"a checker open for writing", "exec 9>>busy; $LOT -q --checker ./busy a", "",
     "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : @DIR@/./busy : erreur systeme 26\n", 2},
    // The write, not the wait, finds the reader gone: no check is started
    // before the record of a name that is no directory.
    {"a reader gone before the first record",
     "perl -e 'pipe(R, W); close R; open STDOUT, \">&W\"; close W; exec @ARGV' $LOT -q none; echo \"status $?\" >&2",
     "", "status 2\n", 0},
    {"the open-file limit lowered while it waits",
     // The next name wakes the wait, which cannot watch what it watched. (A
     // sanitizer's leak check at the end needs descriptors the limit takes away.)
     // The soft limit alone, as for the file size below.
     "{ echo a; sleep 0.8; echo b; } | ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 $LOT -q -j 2 --checker ./slow &"
     " p=$!; sleep 0.4; prlimit --pid $p --nofile=3:;"
     " wait $p; echo \"status $?\"",
     "status 2\n", "vx_h308d2e5-lot : attente refusee par le systeme : limite de fichiers ouverts depassee\n", 0},
    // The soft limit alone, which a run may lift at its end (the coverage
    // build does, to write its counters).
    {"a file-size limit on its output", "ulimit -S -f 0; $LOT -q a > out; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : ecriture refusee sur la sortie standard : fichier trop grand\n", 0},
    {"an option after a name", "$LOT a -q", "@A@", "", 0, both},
    {"combined short options", "printf 'a\\0b\\0' | $LOT -q0", "@A@@B@", "", 0, both},
    {"POSIXLY_CORRECT: options end at the first name", "POSIXLY_CORRECT=1 $LOT a -q 2>/dev/null", "@A@@Q@", "", 2,
     both},
    {"the list from a file", "$LOT -q -a list", "@A@@B@", "", 0, both},
    // A list that cannot be read twice is read once, as it comes, its count unknown.
    {"the list from a pipe", "printf 'a\\nb\\n' | $LOT -q -a /dev/stdin", "@A@@B@", "", 0},
    {"the list from a file, standard input closed", "$LOT -q -a list <&-", "@A@@B@", "", 0},
    // A name past a link, walked by the link rule, whose next part is past the system's limit.
    {"a part past the limit after a link", "ln -s . lnk; $LOT -q lnk/$(printf %0256d 0) | sed 's/0\\{256\\}/Z/'",
     "lnk/Z\tfailure\tCANNOT_ENTER\tnom trop long\n", "", 0},
    {"the last format given", "$LOT -q --format=json --format=tsv a", "@A@", "", 0, both},
    {"the list from a file, not readable", "$LOT -q -a none", "",
     "vx_h308d2e5-lot : liste illisible : none : erreur systeme 2\n", 2},
    {"an unknown short option", "$LOT -qx a", "",
     "vx_h308d2e5-lot : option inconnue : -x\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n", 64, both},
    {"an option without its value", "$LOT a -j", "",
     "vx_h308d2e5-lot : valeur manquante : -j\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n", 64, both},
    {"a deadline that is no number", "$LOT --timeout=soon a", "",
     "vx_h308d2e5-lot : delai invalide : soon\nvx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n", 64, both},
    // A Windows program that never ends by itself: a service of Wine's.
    {"a check past its deadline, its job ended", "$LOT -q -t 0.5 --checker 'C:\\windows\\system32\\rpcss.exe' a",
     "@T@", "", 2, windows_only},
    {"Ctrl-C (SIGINT, as Wine gives it) during a hang",
     "$LOT -q --checker 'C:\\windows\\system32\\rpcss.exe' a & p=$!; sleep 3; kill -INT $p; wait $p;"
     " echo \"status $?\"",
     "status 130\n", "", 0, windows_only},
    {"-h", "$LOT -h | head -n 1", "Usage : vx_h308d2e5-lot [OPTION]... [REPERTOIRE]...\n", "", 0},
};

// On the Windows build (under Wine) the rows that it can show: its
// companion started through the wrapper, its messages with CR LF.
TEST(LotHostile, EachSituationEndsRightAndLeavesNoProcess) {
  const bool windows = lot_test::on_windows();
  const char* wrapper = std::getenv("VX_PROGRAM_WRAPPER");
  const std::string lot = (windows && wrapper != nullptr ? std::string(wrapper) + " " : "") + lot_test::lot_path().string();
  for (const hostile_row& row : rows) {
    if (row.shown_by != both && (row.shown_by == windows_only) != windows) continue;
    SCOPED_TRACE(row.situation);
    batch_dir batch;
    make_scene(batch);
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {"-c", row.command};
    // The shell itself runs as it is; only the companion goes through the wrapper.
    options.env = {{"LOT", lot}, {"CK", test_support::checker_path().string()}, {"VX_PROGRAM_WRAPPER", std::nullopt}};
    options.timeout_seconds = 30;
    const auto result = test_support::run_program("/bin/sh", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, expand(row.out, batch));
    if (row.err != nullptr) {
      EXPECT_EQ(result.err, test_support::as_written(expand(row.err, batch)));
    }
    EXPECT_EQ(result.exit_status, row.status);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

}  // namespace
