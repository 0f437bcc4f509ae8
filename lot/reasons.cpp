// Reasons and steps in the companion's French.
#include "lot/reasons.h"

namespace lot {

namespace {

// An empty view means that there is no wording for the reason, and add_reason then falls back on
// the number. With no default case, a compiler that warns of unhandled enumerators can point out a
// new reason.
std::string_view refusal_text(platform::refusal reason) {
  switch (reason) {  // GCOVR_EXCL_BR_LINE unreachable: its last branch is a value outside the enumerators, each of which has its case
    case platform::refusal::no_such_name: return "aucun fichier ou repertoire de ce nom";
    case platform::refusal::not_a_directory: return "n'est pas un repertoire";
    case platform::refusal::permission: return "permission refusee";
    case platform::refusal::name_too_long: return "nom trop long";
    case platform::refusal::link_loop: return "trop de liens symboliques";
    case platform::refusal::nul_in_name: return "le nom contient un octet NUL";
    case platform::refusal::unknown_format: return "format d'executable inconnu";
    case platform::refusal::interpreter_missing: return "interpreteur introuvable";
    case platform::refusal::no_resources: return "ressources du systeme epuisees";
    case platform::refusal::not_permitted: return "operation non permise";
    case platform::refusal::input_output: return "erreur d'entree-sortie";
    case platform::refusal::file_too_large: return "fichier trop grand";
    case platform::refusal::descriptor_limit: return "limite de fichiers ouverts depassee";
    case platform::refusal::arguments_too_long: return "liste d'arguments trop longue";
    case platform::refusal::no_child: return "aucun processus enfant a attendre";
    // A refusal to the owner has no fixed text here: add_owner_refusal words it, as it needs the
    // uid.
    case platform::refusal::owner_cannot_run:
    case platform::refusal::none:
    case platform::refusal::other: break;
  }
  return {};
}

}  // namespace

// The number is shown only when the reason has no text: `other` with error 5 gives "erreur systeme
// 5", while `permission` gives "permission refusee" and drops the number.
void add_reason(text_buffer& into, platform::refusal reason, std::uint32_t system_error) {
  const std::string_view text = refusal_text(reason);
  if (!text.empty()) {
    into.add(text);
    return;
  }
  into.add("erreur systeme ");
  into.add_decimal(system_error);
}

void add_refused_file(text_buffer& into, const platform::start_outcome& why) {
  // Any result other than unsafe_link is worded below as a special file, so the caller must pass
  // only these two kinds of refusal.
  if (why.result == platform::start_result::unsafe_link) {
    // The descriptor's name goes in front only when the link is the descriptor itself; otherwise
    // the sentence starts with the link.
    if (why.descriptor) {
      into.add(platform::descriptor_file_name);
      into.add(" : ");
    }
    into.add("lien symbolique dont le proprietaire ne possede pas la cible, non suivi (--any-file le suit)");
    return;
  }
  // The sentence is built in three parts, name, kind and ending, so each piece carries its own
  // leading space or comma.
  into.add(platform::descriptor_file_name);
  switch (why.kind) {  // GCOVR_EXCL_BR_LINE unreachable: its last branch is a value outside the enumerators, each of which has its case
    case platform::file_kind::fifo: into.add(" est un tube nomme"); break;
    case platform::file_kind::character_device: into.add(" est un peripherique caractere"); break;
    case platform::file_kind::block_device: into.add(" est un peripherique bloc"); break;
    case platform::file_kind::socket:
    case platform::file_kind::none: into.add(" est une socket"); break;
  }
  into.add(", non ouvert (--any-file le transmet)");
}

// The user is given as a number, with no lookup of a name: uid 1000 reads "a l'utilisateur 1000".
void add_owner_refusal(text_buffer& into, std::uint32_t uid) {
  into.add("permission refusee a l'utilisateur ");
  into.add_decimal(uid);
  into.add(", proprietaire du repertoire, dont la verification prend les droits");
}

// Gives a noun for the step, not a sentence. The views point to literals, so a caller may keep
// them.
std::string_view step_text(platform::step s) {
  switch (s) {  // GCOVR_EXCL_BR_LINE unreachable: its last branch is a value outside the enumerators, each of which has its case
    case platform::step::null_device: return "peripherique nul";
    case platform::step::pipe: return "tube";
    case platform::step::spawn: return "lancement";
    case platform::step::read: return "lecture de la sortie";
    case platform::step::wait: return "attente de la fin";
    case platform::step::identity: return "changement d'utilisateur";
    // With no particular step to name, the text falls back on the check as a whole.
    case platform::step::none: break;
  }
  return "verification";
}

}  // namespace lot
