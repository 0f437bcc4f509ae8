// Options: -0, -j N, --format, --checker, -q, --help, --version; the rest
// names directories. Help and messages in French.
#include "lot/options.h"

#include <string_view>

#include "lot/messages.h"
#include "lot/text.h"
#include "platform/spawn.h"

namespace lot {

namespace {

constexpr std::string_view help_text =
    "Usage : vx_h308d2e5-lot [OPTION]... [REPERTOIRE]...\n"
    "Verifie le descripteur VX_H308D2E1.txt de chaque REPERTOIRE en y lancant\n"
    "vx_h308d2e5, plusieurs a la fois, et ecrit sur la sortie standard un\n"
    "enregistrement par repertoire, dans l'ordre donne. Sans REPERTOIRE, les noms\n"
    "sont lus sur l'entree standard, un par ligne.\n"
    "\n"
    "  -0                     noms separes par un octet NUL (find -print0)\n"
    "  -j, --jobs N           N verifications a la fois (par defaut : le nombre\n"
    "                         de processeurs)\n"
    "  --format tsv|json      forme des enregistrements (par defaut : tsv)\n"
    "  --checker PROGRAMME    le verificateur a lancer (par defaut :\n"
    "                         VX_H308D2E5_CHECKER, sinon vx_h308d2e5 installe a\n"
    "                         cote de vx_h308d2e5-lot)\n"
    "  -q, --quiet            ni progression ni bilan sur l'erreur standard\n"
    "      --where            TSV : ligne, colonne et lecture d'un refus en trois\n"
    "                         colonnes de plus (JSON : toujours)\n"
    "      --explain          sur un terminal, explique chaque refus sous son\n"
    "                         enregistrement\n"
    "      --help             affiche cette aide et termine\n"
    "      --version          affiche la version et termine\n"
    "\n"
    "Enregistrement TSV : repertoire, verdict (pass, reject, failure), code,\n"
    "detail, separes par des tabulations.\n"
    "Statut de sortie : 0 tout est passe ; 1 un descripteur au moins est rejete\n"
    "ou en echec sur son contenu (DATA_ERROR, END_ERROR) ; 2 un repertoire au\n"
    "moins n'a pas pu etre verifie ; 64 erreur d'utilisation.\n"
    "Voir man vx_h308d2e5-lot.\n";

constexpr std::string_view version_text = "vx_h308d2e5-lot " VX_PROJECT_VERSION "\n";

parse_result usage(std::string_view what, std::string_view argument) {
  complain(what, argument);
  complain("essayez vx_h308d2e5-lot --help");
  return parse_result::usage_error;
}

parse_result shown(std::string_view text) {
  return write_whole(false, text) ? parse_result::shown : parse_result::output_refused;
}

bool read_jobs(std::string_view text, std::size_t& jobs) {
  std::size_t value = 0;
  if (text.empty() || text.size() > 4) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value == 0 || value > platform::max_children) return false;
  jobs = value;
  return true;
}

// An option's value: after '=' in the same argument, or the next argument.
bool option_value(int argc, char** argv, int& i, std::string_view name, std::string_view& value) {
  const std::string_view argument = argv[i];
  if (argument.size() > name.size() && argument[name.size()] == '=') {
    value = after_bytes(argument, name.size() + 1);
    return true;
  }
  if (i + 1 >= argc) return false;
  value = argv[++i];
  return true;
}

bool named(std::string_view argument, std::string_view name) {
  return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
}

// One option at argv[i]; moves i past its value.
parse_result take_option(int argc, char** argv, int& i, settings& into) {
  const std::string_view argument = argv[i];
  std::string_view value;
  if (argument == "-0") into.nul_separated = true;
  else if (argument == "-q" || argument == "--quiet") into.quiet = true;
  else if (argument == "--where") into.where = true;
  else if (argument == "--explain") into.explain = true;
  else if (argument == "--help") return shown(help_text);
  else if (argument == "--version") return shown(version_text);
  else if (argument.starts_with("-j") && argument.size() > 2) {
    if (!read_jobs(after_bytes(argument, 2), into.jobs)) return usage("nombre de verifications invalide : ", after_bytes(argument, 2));
  } else if (argument == "-j" || named(argument, "--jobs")) {
    if (!option_value(argc, argv, i, argument == "-j" ? "-j" : "--jobs", value)) return usage("valeur manquante : ", argument);
    if (!read_jobs(value, into.jobs)) return usage("nombre de verifications invalide : ", value);
  } else if (named(argument, "--format")) {
    if (!option_value(argc, argv, i, "--format", value)) return usage("valeur manquante : ", argument);
    if (value == "tsv") into.format = record_format::tsv;
    else if (value == "json") into.format = record_format::json;
    else return usage("forme inconnue (tsv ou json) : ", value);
  } else if (named(argument, "--checker")) {
    if (!option_value(argc, argv, i, "--checker", value) || value.empty()) return usage("valeur manquante : ", argument);
    into.checker = value.data();
  } else {
    return usage("option inconnue : ", argument);
  }
  return parse_result::run;
}

}  // namespace

parse_result parse_options(int argc, char** argv, settings& into) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') break;
    const parse_result taken = take_option(argc, argv, i, into);
    if (taken != parse_result::run) return taken;
  }
  into.directories = argv + i;
  into.directory_count = static_cast<std::size_t>(argc - i);
  return parse_result::run;
}

}  // namespace lot
