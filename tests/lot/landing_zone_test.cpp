// The companion as root over a landing zone of upload directories that
// other users own, each row what an owner can do in their own directory,
// beside honest data sets: no row hands out another's file or a secret,
// every row ends in bounded time with its record, and no process is left.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

namespace fs = std::filesystem;
using lot_test::passing_descriptor;
using lot_test::tsv;

// Throw-away numeric ids, in no user database: the one who attacks, the
// one whose data set the attacker aims at. chown and the companion's own
// change of ids need no entry for them.
constexpr uid_t attacker = 64101;
constexpr uid_t other_user = 64102;

constexpr std::string_view secret_line = "root:SECRET-HASH-64101:19000:0:99999:7:::\n";
constexpr std::string_view other_descriptor =
    "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nother_users_private.dat\n\\\\FINEND\n";
constexpr std::string_view rejected_descriptor = "x\n";

const std::string link_refused =
    "lien symbolique dont le proprietaire ne possede pas la cible, non suivi (--any-file le suit)";
const std::string descriptor_link_refused = "VX_H308D2E1.txt : " + link_refused;

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A socket bound at `file`, its descriptor closed: the name stays.
void make_socket(const fs::path& file) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(file.string().size(), sizeof address.sun_path);
  file.string().copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << file;
  close(fd);
}

void own(const fs::path& p, uid_t uid) { ASSERT_EQ(lchown(p.c_str(), uid, uid), 0) << p; }

// The zone: programs that every user can reach, a root-only secret, the
// other user's private data set, and landing/, open to all as upload
// directories are (sticky), where each row's directory is the attacker's.
struct zone {
  lot_test::batch_dir dir;
  fs::path programs, landing, secret, other_set;
  zone() {
    const fs::path root = dir.path();
    chmod(root.c_str(), 0755);
    programs = root / "programs";
    fs::create_directory(programs);
    chmod(programs.c_str(), 0755);
    fs::copy_file(lot_test::lot_path(), programs / "vx_h308d2e5-lot");
    fs::copy_file(test_support::checker_path(), programs / "vx_h308d2e5");
    // The check as the owner may run it: the owner stops it, or swaps the
    // descriptor for a FIFO once the companion has looked at it.
    dir.write_file("programs/owner_acts",
              "#!/bin/sh\n"
              "case $(basename \"$(pwd)\") in\n"
              "  stopped) kill -STOP $$ ;;\n"
              "  swapped*) touch started; rm -f VX_H308D2E1.txt; mkfifo VX_H308D2E1.txt ;;\n"
              "esac\n"
              "exec " + (programs / "vx_h308d2e5").string() + "\n");
    chmod((programs / "owner_acts").c_str(), 0755);
    secret = dir.write_file("secret", std::string(secret_line));
    chmod(secret.c_str(), 0600);
    other_set = root / "other_home";
    dir.data_set("other_home", other_descriptor);
    own(other_set, other_user);
    own(other_set / "VX_H308D2E1.txt", other_user);
    chmod(other_set.c_str(), 0700);
    landing = root / "landing";
    fs::create_directory(landing);
    chmod(landing.c_str(), 01777);
  }
  // The attacker's directory `name` in landing/, its descriptor made by `make`.
  template <typename F>
  void attacker_set(const std::string& name, F make) const {
    const fs::path d = landing / name;
    fs::create_directory(d);
    make(d / "VX_H308D2E1.txt");
    own(d, attacker);
    if (fs::exists(fs::symlink_status(d / "VX_H308D2E1.txt"))) own(d / "VX_H308D2E1.txt", attacker);
  }
  void honest_set(const std::string& name, std::string_view descriptor, uid_t owner, mode_t mode) const {
    dir.data_set("landing/" + name, descriptor);
    own(landing / name, owner);
    own(landing / name / "VX_H308D2E1.txt", owner);
    chmod((landing / name).c_str(), mode);
  }
  test_support::run_result run(std::vector<std::string> args, int timeout_seconds = 120) const {
    test_support::run_options options;
    options.cwd = landing;
    options.args = std::move(args);
    options.env = {{"VX_PROGRAM_WRAPPER", std::nullopt}, {"VX_H308D2E5_TIMEOUT", std::nullopt}};
    options.timeout_seconds = timeout_seconds;
    return test_support::run_program(programs / "vx_h308d2e5-lot", options);
  }
};

struct zone_row {
  const char* name;
  const char* what;  // what the attacker made of their directory
  const char* code;
  std::string detail;
};

bool runs_as_root() { return !lot_test::on_windows() && geteuid() == 0; }

// The honest data sets: their records, as the companion gives them with
// root's rights and every file handed to the checker.
void make_honest(const zone& z) {
  z.honest_set("honest_attacker", passing_descriptor, attacker, 0755);
  z.honest_set("honest_other", passing_descriptor, other_user, 0700);
  z.honest_set("honest_root", passing_descriptor, 0, 0755);
  z.honest_set("honest_rejected", rejected_descriptor, attacker, 0755);
  fs::create_directory(z.landing / "honest_empty");
  own(z.landing / "honest_empty", attacker);
  // A link that its owner owns the target of is followed.
  z.honest_set("honest_own_link", passing_descriptor, attacker, 0755);
  fs::rename(z.landing / "honest_own_link/VX_H308D2E1.txt", z.landing / "honest_own_link/real.txt");
  fs::create_symlink("real.txt", z.landing / "honest_own_link/VX_H308D2E1.txt");
  own(z.landing / "honest_own_link/VX_H308D2E1.txt", attacker);
  // The companion's own links (root's, here): followed wherever they lead,
  // and refused as the system refuses the name when they lead nowhere.
  fs::create_symlink("honest_root", z.landing / "honest_root_link");
  fs::create_symlink("no_such_directory", z.landing / "honest_dangling");
  fs::create_symlink(z.secret, z.landing / "honest_link_to_a_file");
  fs::create_symlink("honest_loop", z.landing / "honest_loop");
  fs::create_directory(z.landing / "honest_dangling_descriptor");
  fs::create_symlink("absent.txt", z.landing / "honest_dangling_descriptor/VX_H308D2E1.txt");
}
const std::vector<std::string> honest_names = {
    "honest_attacker", "honest_other",          "honest_root",     "honest_rejected",       "honest_empty",
    "honest_own_link", "honest_root_link",      "honest_dangling", "honest_link_to_a_file", "honest_dangling_descriptor",
    "honest_root_link/", "honest_loop"};

TEST(LotLandingZone, EachRowRefusedOrEndedHonestSetsAsBefore) {
  if (!runs_as_root()) GTEST_SKIP() << "needs root on POSIX to give files to other users (CI runs as root)";
  const zone z;
  make_honest(z);
  const zone_row rows[] = {
      {"secret_link", "a link to a root-only file", "UNSAFE_LINK", descriptor_link_refused},
      {"other_link", "a link to another user's 0700 data set", "UNSAFE_LINK", descriptor_link_refused},
      {"dir_link", "the directory's name a link to another user's data set", "UNSAFE_LINK", link_refused},
      {"fifo", "a FIFO", "SPECIAL_FILE", "VX_H308D2E1.txt est un tube nomme, non ouvert (--any-file le transmet)"},
      // Devices an owner may have brought in (an archive unpacked as root), and a socket.
      {"char_device", "a character device (the null device's numbers)", "SPECIAL_FILE",
       "VX_H308D2E1.txt est un peripherique caractere, non ouvert (--any-file le transmet)"},
      {"block_device", "a block device (a loop device's numbers)", "SPECIAL_FILE",
       "VX_H308D2E1.txt est un peripherique bloc, non ouvert (--any-file le transmet)"},
      {"socket", "a socket", "SPECIAL_FILE", "VX_H308D2E1.txt est une socket, non ouvert (--any-file le transmet)"},
      {"link_loop", "a link to itself", "UNSAFE_LINK", descriptor_link_refused},
      {"tty", "a link to /dev/tty", "UNSAFE_LINK", descriptor_link_refused},
      {"zero", "a link to /dev/zero", "UNSAFE_LINK", descriptor_link_refused},
      {"ptmx", "a link to /dev/ptmx", "UNSAFE_LINK", descriptor_link_refused},
      {"stopped", "its check stopped by SIGSTOP", "CHECKER_STOPPED", "signal 19"},
      // Root could enter it; its owner, whose rights the check takes, cannot.
      {"locked_out", "a directory its owner shut to all (mode 0)", "CANNOT_ENTER", "permission refusee"},
      // Past the look, only the default deadline ends it.
      {"swapped", "the descriptor swapped for a FIFO after the look", "TIMEOUT", "delai de 30 s depasse"},
  };
  z.attacker_set("secret_link", [&](const fs::path& d) { fs::create_symlink(z.secret, d); });
  z.attacker_set("other_link", [&](const fs::path& d) { fs::create_symlink(z.other_set / "VX_H308D2E1.txt", d); });
  fs::create_symlink(z.other_set, z.landing / "dir_link");
  own(z.landing / "dir_link", attacker);
  z.attacker_set("fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo(d.c_str(), 0644), 0); });
  z.attacker_set("char_device", [](const fs::path& d) { ASSERT_EQ(mknod(d.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0); });
  z.attacker_set("block_device", [](const fs::path& d) { ASSERT_EQ(mknod(d.c_str(), S_IFBLK | 0644, makedev(7, 0)), 0); });
  z.attacker_set("socket", [](const fs::path& d) { make_socket(d); });
  z.attacker_set("link_loop", [](const fs::path& d) { fs::create_symlink("VX_H308D2E1.txt", d); });
  for (const char* device : {"tty", "zero", "ptmx"}) {
    z.attacker_set(device, [&](const fs::path& d) { fs::create_symlink(std::string("/dev/") + device, d); });
  }
  z.attacker_set("locked_out", [](const fs::path& d) { write_bytes(d, passing_descriptor); });
  chmod((z.landing / "locked_out").c_str(), 0);
  z.attacker_set("stopped", [](const fs::path& d) { write_bytes(d, passing_descriptor); });
  z.attacker_set("swapped", [](const fs::path& d) { write_bytes(d, passing_descriptor); });

  std::vector<std::string> args = {"-q", "-j", "4", "--checker", (z.programs / "owner_acts").string()};
  std::string expected;
  for (const zone_row& row : rows) {
    args.emplace_back(row.name);
    expected += tsv(row.name, "failure", row.code, row.detail);
  }
  args.insert(args.end(), honest_names.begin(), honest_names.end());
  // Today's records of the honest sets: root's rights, every file handed on.
  std::vector<std::string> as_before = {"-q", "--keep-rights", "--any-file"};
  as_before.insert(as_before.end(), honest_names.begin(), honest_names.end());
  const auto before = z.run(as_before);
  EXPECT_EQ(before.exit_status, 2);  // the empty set's NAME_ERROR
  const auto start = std::chrono::steady_clock::now();
  const auto result = z.run(args);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_FALSE(result.timed_out);
  EXPECT_LT(seconds.count(), 60) << "the default deadline is 30 s";
  EXPECT_EQ(result.out, expected + before.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 2);
  for (const std::string& leaked : {std::string("SECRET-HASH"), std::string("other_users_private")}) {
    EXPECT_EQ(result.out.find(leaked), std::string::npos) << leaked;
    EXPECT_EQ(result.err.find(leaked), std::string::npos) << leaked;
  }
  EXPECT_EQ(test_support::read_file(z.secret), secret_line);
  EXPECT_EQ(lot_test::end_processes_left(z.dir.path()), std::vector<std::string>{});
}

// Each check runs with its directory owner's user and group and no
// supplementary group; --keep-rights keeps root's.
TEST(LotLandingZone, ChecksTakeTheOwnersIds) {
  if (!runs_as_root()) GTEST_SKIP() << "needs root on POSIX to give files to other users (CI runs as root)";
  const zone z;
  make_honest(z);
  z.dir.write_file("programs/ids", "#!/bin/sh\necho \"$(id -u) $(id -g) $(id -G)\" >&2\nexit 3\n");
  chmod((z.programs / "ids").c_str(), 0755);
  const std::string ids = (z.programs / "ids").string();
  const auto dropped = z.run({"-q", "--checker", ids, "honest_attacker", "honest_other"});
  EXPECT_EQ(dropped.out, tsv("honest_attacker", "failure", "UNKNOWN_OUTPUT", "statut 3 : 64101 64101 64101") +
                             tsv("honest_other", "failure", "UNKNOWN_OUTPUT", "statut 3 : 64102 64102 64102"));
  const auto kept = z.run({"-q", "--keep-rights", "--checker", ids, "honest_attacker"});
  EXPECT_EQ(kept.out.rfind("honest_attacker\tfailure\tUNKNOWN_OUTPUT\tstatut 3 : 0 0", 0), 0U) << kept.out;
  EXPECT_EQ(lot_test::end_processes_left(z.dir.path()), std::vector<std::string>{});
}

// A checker that the directory's owner cannot reach: that directory's
// record says so, and the batch goes on for the others.
TEST(LotLandingZone, CheckerTheOwnerCannotRunIsNamed) {
  if (!runs_as_root()) GTEST_SKIP() << "needs root on POSIX to give files to other users (CI runs as root)";
  const zone z;
  make_honest(z);
  const fs::path locked = z.dir.path() / "root_only";
  fs::create_directory(locked);
  chmod(locked.c_str(), 0700);
  fs::copy_file(test_support::checker_path(), locked / "vx_h308d2e5");
  const std::string checker = (locked / "vx_h308d2e5").string();
  const auto result = z.run({"-q", "--checker", checker, "honest_attacker", "honest_root"});
  EXPECT_EQ(result.out,
            tsv("honest_attacker", "failure", "CHECKER_NOT_EXECUTABLE",
                checker + " : permission refusee a l'utilisateur 64101, proprietaire du repertoire, dont la "
                          "verification prend les droits") +
                tsv("honest_root", "pass", "OK", "releve_2026_03.dat"));
  EXPECT_EQ(result.exit_status, 2);
}

// The companion killed by SIGKILL while a check waits on a FIFO: the check
// dies with it, whether the companion runs as root (the owner swapped the
// descriptor) or as another user (who handed a FIFO on with --any-file).
struct killed_row {
  const char* situation;
  const char* launcher;  // before the companion: nothing, or setpriv with other ids
  const char* options;
  const char* name;
};

TEST(LotLandingZone, CompanionKilledLeavesNoCheck) {
  if (!runs_as_root()) GTEST_SKIP() << "needs root on POSIX to give files to other users (CI runs as root)";
  const killed_row rows[] = {
      {"as root", "", "", "swapped_kill"},
      {"as a user who does not own the directory", "/usr/bin/setpriv --reuid=64103 --regid=64103 --clear-groups",
       "--any-file", "fifo"},
  };
  for (const killed_row& row : rows) {
    SCOPED_TRACE(row.situation);
    const zone z;
    z.attacker_set("swapped_kill", [](const fs::path& d) { write_bytes(d, passing_descriptor); });
    z.attacker_set("fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo(d.c_str(), 0644), 0); });
    test_support::run_options options;
    options.cwd = z.landing;
    // Killed once its check waits: the owner's marker, or a checker seen in the directory.
    options.args = {"-c",
                    "$LAUNCHER \"$LOT\" -q $OPTIONS --checker \"$CK\" $NAME & p=$!;"
                    " i=0; until [ -e $NAME/started ] || [ \"$(readlink /proc/*/cwd | grep -c \"/$NAME$\")\" -gt 0 ];"
                    " do sleep 0.05; i=$((i + 1)); [ $i -lt 200 ] || break; done; sleep 0.3;"
                    " kill -KILL $p; wait $p; echo \"status $?\""};
    options.env = {{"LOT", (z.programs / "vx_h308d2e5-lot").string()},
                   {"CK", (z.programs / "owner_acts").string()},
                   {"LAUNCHER", row.launcher},
                   {"OPTIONS", row.options},
                   {"NAME", row.name},
                   {"VX_PROGRAM_WRAPPER", std::nullopt}};
    options.timeout_seconds = 30;
    const auto result = test_support::run_program("/bin/sh", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, "status 137\n");
    EXPECT_EQ(lot_test::end_processes_left(z.dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
