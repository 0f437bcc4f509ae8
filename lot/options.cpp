// Options through the C library's getopt_long (GNU order, combined short
// options); the rest names directories. Help and messages in French.
#include "lot/options.h"

#include <getopt.h>

#include <string_view>

#include "lot/messages.h"
#include "lot/text.h"
#include "platform/platform.h"
#include "platform/spawn.h"

namespace lot {

namespace {

// Where the manual page is: a Windows package ships it as text beside the program.
#ifdef _WIN32
#define see_also_page "Voir vx_h308d2e5-lot.txt, a cote du programme.\n"
#else
// A macro rather than a constant, so that the literal joins the help text at compile time.
#define see_also_page "Voir man vx_h308d2e5-lot.\n"
#endif

// The defaults and option names are written by hand here: the 30 seconds must follow
// default_timeout_ms (30000), and the options must follow long_options and the two short strings.
constexpr std::string_view help_text =
    "Usage : vx_h308d2e5-lot [OPTION]... [REPERTOIRE]...\n"
    "Verifie le descripteur VX_H308D2E1.txt de chaque REPERTOIRE en y lancant\n"
    "vx_h308d2e5, plusieurs a la fois, et ecrit sur la sortie standard un\n"
    "enregistrement par repertoire, dans l'ordre donne, des qu'il est pret. Sans\n"
    "REPERTOIRE, les noms sont lus sur l'entree standard, un par ligne.\n"
    "\n"
    "  -0, --null             noms separes par un octet NUL (find -print0)\n"
    "  -a, --arg-file FICHIER les noms sont lus dans FICHIER\n"
    "  -j, --jobs N           N verifications a la fois (par defaut : le nombre\n"
    "                         de processeurs)\n"
    "  -t, --timeout SECONDES delai de chaque verification, arretee au-dela avec\n"
    "                         ses descendants (code TIMEOUT) ; par defaut :\n"
    "                         VX_H308D2E5_TIMEOUT, sinon 30 ; 0 : aucun delai\n"
    "      --keep-rights      lance en root, chaque verification garde les droits\n"
    "                         de root au lieu de prendre ceux du proprietaire du\n"
    "                         repertoire : dangereux sur des repertoires que\n"
    "                         d'autres peuvent ecrire\n"
    "      --any-file         transmet aussi au verificateur les liens dont le\n"
    "                         proprietaire ne possede pas la cible (UNSAFE_LINK)\n"
    "                         et les descripteurs tubes, peripheriques ou sockets\n"
    "                         (SPECIAL_FILE)\n"
    "      --format tsv|json  forme des enregistrements (par defaut : tsv)\n"
    "      --checker CHEMIN   le verificateur a lancer, un chemin qui contient un\n"
    "                         / (./NOM) ; par defaut : VX_H308D2E5_CHECKER,\n"
    "                         sinon vx_h308d2e5 installe a cote de vx_h308d2e5-lot\n"
    "  -q, --quiet            ni progression ni bilan sur l'erreur standard\n"
    "      --where            TSV : ligne, colonne et lecture d'un refus en trois\n"
    "                         colonnes de plus (JSON : toujours)\n"
    "      --explain          sur un terminal, explique chaque refus sous son\n"
    "                         enregistrement\n"
    "      --shard K/N        ne verifie que la part K (0 a N-1) de la liste :\n"
    "                         les noms K, K+N, K+2N... comptes depuis 0\n"
    "  -h, --help             affiche cette aide et termine\n"
    "      --version          affiche la version et termine\n"
    "\n"
    "Des noms issus d'un motif du shell s'ecrivent apres -- ou en ./*, pour\n"
    "qu'aucun ne soit pris pour une option : vx_h308d2e5-lot -q -- *\n"
    "Sur un terminal, un nom ou un detail qui contient un octet de controle\n"
    "s'ecrit comme un mot du shell, a la maniere de ls : 'a'$'\\033''b'.\n"
    "\n"
    "Enregistrement TSV : repertoire, verdict (pass, reject, failure), code,\n"
    "detail, separes par des tabulations.\n"
    "Statut de sortie : 0 tout est passe ; 1 un descripteur au moins est rejete\n"
    "ou en echec sur son contenu (DATA_ERROR, END_ERROR) ; 2 un repertoire au\n"
    "moins n'a pas pu etre verifie ; 64 erreur d'utilisation ; 128 + N arret\n"
    "par le signal N (TERM, INT, HUP).\n"
    see_also_page;

// VX_PROJECT_VERSION has to be a string literal, as it is joined to its neighbours by the
// compiler.
constexpr std::string_view version_text = "vx_h308d2e5-lot " VX_PROJECT_VERSION "\n";

// The long options without a short form take these values.
enum long_only : int {
  // Starting at 256 keeps these values clear of the characters that stand for the short options,
  // since getopt_long returns both kinds through the same int.
  format_option = 256,
  checker_option,
  version_option,
  where_option,
  explain_option,
  keep_rights_option,
  any_file_option,
  shard_option,
};

// A leading '+' keeps POSIX order (options end at the first name), which
// not every C library takes from POSIXLY_CORRECT itself (musl does not).
constexpr char gnu_order[] = ":0a:j:t:qh";
// The ':' ahead of the letters makes getopt_long return ':' for a missing value instead of '?',
// which lets refused() tell the two apart. Apart from the '+', both strings must list the same
// options.
constexpr char posix_order[] = "+:0a:j:t:qh";
// With a null third field, getopt_long returns the fourth, so a long option with a short form
// reaches the same case in take_option. The row of zeros ends the table and must stay last.
constexpr option long_options[] = {
    {"null", no_argument, nullptr, '0'},
    {"arg-file", required_argument, nullptr, 'a'},
    {"jobs", required_argument, nullptr, 'j'},
    {"timeout", required_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"format", required_argument, nullptr, format_option},
    {"checker", required_argument, nullptr, checker_option},
    {"version", no_argument, nullptr, version_option},
    {"where", no_argument, nullptr, where_option},
    {"explain", no_argument, nullptr, explain_option},
    {"shard", required_argument, nullptr, shard_option},
    {"keep-rights", no_argument, nullptr, keep_rights_option},
    {"any-file", no_argument, nullptr, any_file_option},
    {nullptr, 0, nullptr, 0},
};

// Returns the status itself so that a caller can report and leave in one statement.
parse_result usage(std::string_view what, std::string_view argument) {
  complain(what, argument);
  complain("essayez vx_h308d2e5-lot --help");
  return parse_result::usage_error;
}

// A checker named without a separator would be looked for in PATH, where a
// name from a glob could choose the program: a path is asked for instead.
bool names_a_path(std::string_view name) {
#ifdef _WIN32
  if (name.find('\\') != std::string_view::npos) return true;
#endif
  // A separator anywhere is enough: ./check, bin/check and /opt/check pass, while check alone and
  // an empty name do not.
  return name.find('/') != std::string_view::npos;
}

// `source` is the option or the variable the name came from. For a name "check", the second line
// suggests ./check.
parse_result not_a_path(std::string_view source, std::string_view name) {
  complain(source, " attend un chemin : ", name);
  complain("ecrivez ./", name, " ou le chemin complet");
  return parse_result::usage_error;
}

// Success still ends the run: parse_result::shown tells the caller that the text has left and
// there is nothing to check. A write that takes only part of the text counts as refused.
parse_result shown(std::string_view text) {
  return write_whole(false, text) ? parse_result::shown : parse_result::output_refused;
}

bool read_jobs(std::string_view text, std::size_t& jobs) {
  std::size_t value = 0;
  // Four digits bound the value to 9999, so the sum cannot overflow. Leading zeros count as
  // digits: "0008" gives 8, "00008" is refused.
  if (text.empty() || text.size() > 4) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  // An explicit 0 is refused, although settings.jobs uses 0 for the number of processors: that
  // meaning is kept for an absent option. `jobs` is written only once the text is accepted.
  if (value == 0 || value > platform::max_children) return false;
  jobs = value;
  return true;
}

// One option with its value, if any.
parse_result take_option(int option, const char* value, settings& into) {
  // Options without a value come with a null pointer, from which a string_view must not be built.
  const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  switch (option) {
    case '0': into.nul_separated = true; break;
    case 'q': into.quiet = true; break;
    case where_option: into.where = true; break;
    case explain_option: into.explain = true; break;
    case keep_rights_option: into.keep_rights = true; break;
    case any_file_option: into.any_file = true; break;
    case 'h': return shown(help_text);
    case version_option: return shown(version_text);
    // The pointer is kept, not the text: it points into argv, which lasts as long as the program.
    // The same holds for the checker below.
    case 'a': into.arg_file = value; break;
    case 'j':
      if (!read_jobs(text, into.jobs)) return usage("nombre de verifications invalide : ", text);
      break;
    case 't':
      if (!read_seconds(value, into.timeout_ms)) return usage("delai invalide : ", text);
      break;
    case format_option:
      if (text == "tsv") into.format = record_format::tsv;
      else if (text == "json") into.format = record_format::json;
      else return usage("forme inconnue (tsv ou json) : ", text);
      break;
    case shard_option:
      if (!read_share(text, into.part)) return usage("part invalide (K/N, 0 <= K < N) : ", text);
      break;
    case checker_option:
      // An empty --checker is an error, whereas an empty VX_H308D2E5_CHECKER counts as unset in
      // parse_options.
      if (text.empty()) return usage("valeur manquante : ", "--checker");
      if (!names_a_path(text)) return not_a_path("--checker", text);
      into.checker = value;
      break;
    default: break;  // GCOVR_EXCL_LINE unreachable: getopt_long gives only the options listed, and '?' and ':' are taken before
  }
  // Here `run` means that the option was taken and the loop in parse_options may go on to the next
  // one.
  return parse_result::run;
}

// What getopt_long refused: the option as it was typed. After a missing
// value at the end, some C libraries (musl) leave optind past argc.
parse_result refused(int option, int argc, char** argv) {
  const char* typed = optind - 1 < argc && argv[optind - 1] != nullptr ? argv[optind - 1] : "";
  const bool long_form = typed[0] == '-' && typed[1] == '-';
  char shown_option[3] = {'-', static_cast<char>(optopt), '\0'};
  // For a long option without its value, optopt holds the table's number, such as 256 for
  // --format, which is no character to show, so the word as typed is used. For -qj without a
  // number, optopt names just the -j at fault.
  const std::string_view named = optopt != 0 && !long_form ? shown_option : typed;
  if (option == ':') return usage("valeur manquante : ", named);
  return usage("option inconnue : ", named);
}

}  // namespace

// Works on digits alone, with no floating point or locale. "1.5" gives whole 1 and fraction 5,
// scaled to 500, so 1500 ms; "0.0625" keeps 062 and gives 62 ms, cut and not rounded. `text` must
// not be null, and `ms` is left alone on failure.
bool read_seconds(const char* text, std::uint64_t& ms) {
  std::uint64_t whole = 0;
  std::size_t digits = 0;
  const char* c = text;
  // A very long number may wrap here, which is defined for an unsigned type, and the digit count
  // below then refuses it. Seven digits give at most 9999999999 ms with the decimals, which needs
  // the 64 bits.
  for (; *c >= '0' && *c <= '9'; ++c, ++digits) whole = whole * 10 + static_cast<std::uint64_t>(*c - '0');
  // A digit is required before the point, so ".5" is refused, as are an empty text and a sign.
  if (digits == 0 || digits > 7) return false;
  std::uint64_t fraction = 0;
  std::size_t decimals = 0;
  if (*c == '.') {
    for (++c; *c >= '0' && *c <= '9'; ++c, ++decimals) {
      if (decimals < 3) fraction = fraction * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    if (decimals == 0) return false;  // past the third decimal, digits are taken and dropped
  }
  // Whatever follows the number refuses it, so "30s" and "30 " are not read as 30.
  if (*c != '\0') return false;
  // Pads the fraction to three digits: one decimal is multiplied by 100, two by 10, three or more
  // not at all.
  for (std::size_t i = decimals; i < 3; ++i) fraction *= 10;
  ms = whole * 1000 + fraction;
  return true;
}

parse_result parse_options(int argc, char** argv, settings& into) {
  const char* variable = platform::get_environment("VX_H308D2E5_TIMEOUT");
  // Read before the options so that -t replaces its value. An invalid variable is therefore an
  // error even when -t or --help is given; an empty one counts as unset.
  if (variable != nullptr && variable[0] != '\0' && !read_seconds(variable, into.timeout_ms)) {
    return usage("delai invalide dans VX_H308D2E5_TIMEOUT : ", variable);
  }
  opterr = 0;  // the messages are the companion's own
  const char* short_options = platform::get_environment("POSIXLY_CORRECT") != nullptr ? posix_order : gnu_order;
  for (;;) {
    const int option = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (option == -1) break;
    // Handled before take_option, which has no case for these two values and would pass over them
    // silently.
    if (option == '?' || option == ':') return refused(option, argc, argv);
    const parse_result taken = take_option(option, optarg, into);
    // The first option that does not return `run` ends the reading: after --help, a later invalid
    // option is not looked at.
    if (taken != parse_result::run) return taken;
  }
  const char* checker_variable = platform::get_environment("VX_H308D2E5_CHECKER");
  // Looked at after the options, so that --checker wins and a bad variable is then not even
  // examined.
  if (into.checker == nullptr && checker_variable != nullptr && checker_variable[0] != '\0') {
    if (!names_a_path(checker_variable)) return not_a_path("VX_H308D2E5_CHECKER", checker_variable);
    into.checker = checker_variable;
  }
  // Once getopt_long has returned -1, the names stand together from optind to the end of argv: in
  // GNU order it has moved the options ahead of them. This must not be read before the loop ends.
  into.directories = argv + optind;
  into.directory_count = static_cast<std::size_t>(argc - optind);
  into.from_input = into.directory_count == 0;
  // directories[0] exists here, because from_input is false only when at least one name was given.
  if (into.arg_file != nullptr && !into.from_input) return usage("des repertoires et une liste -a a la fois : ", into.directories[0]);
  // For names read from input the total stays 0, which show_progress takes as unknown and leaves
  // out of its line.
  if (!into.from_input) into.known_total = into.directory_count;
  return parse_result::run;
}

}  // namespace lot
