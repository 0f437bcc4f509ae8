// The explanation of a refused descriptor: the read, the bytes it took with visible marks, and the trap behind it.
#include "lot/explain.h"

#include <array>
#include <string_view>

#include "lot/shell_word.h"

namespace lot {

namespace {

// The UTF-8 byte order mark. It is looked for only at the start of a text; the same three bytes
// further on are shown in hexadecimal.
constexpr std::string_view bom = "\xEF\xBB\xBF";

// What each read of the check expects, by its number (0: the opening).
constexpr std::array<std::string_view, 9> expected = {
    "le descripteur VX_H308D2E1.txt, lisible, dans le repertoire",
    "\\\\MOLVAN-PESKET, 15 octets, seul sur la premiere ligne",
    "\\\\FORMAT, 8 octets, seul sur la ligne suivante",
    "le code format, un entier egal a 2, apres d'eventuels blancs et lignes vides",
    "le reste de la ligne du code (quelconque)",
    "\\\\FICHIERS, 10 octets, seul sur la ligne qui suit celle du code",
    "une ligne quelconque (ignoree)",
    "le nom du fichier de donnees, au plus 79 octets",
    "\\\\FINEND, 8 octets, seul sur la ligne qui suit le nom",
};

// The keyword a read compares with, or empty.
std::string_view keyword_of(std::int32_t read) {
  // The numbers are indexes into `expected`. An empty result tells `cause` to skip its keyword
  // tests, as for reads 3 and 7, which take an integer and a name.
  switch (read) {
    case 1: return "\\\\MOLVAN-PESKET";
    case 2: return "\\\\FORMAT";
    case 5: return "\\\\FICHIERS";
    case 8: return "\\\\FINEND";
    default: return {};
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// string_view's starts_with goes through substr, whose throwing path stays
// in a build that is not optimised.
bool begins_with(std::string_view text, std::string_view head) { return first_bytes(text, head.size()) == head; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// False for equal strings too, so a true result means that case is the only difference: `\\Format`
// against `\\FORMAT` gives true. Only ASCII letters are folded.
bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a == b) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The line without the one carriage return that the check itself drops.
std::string_view as_checked(std::string_view text) {
  // A second carriage return stays: `\\FORMAT` followed by two of them keeps one, which `cause`
  // then reports as one too many.
  return !text.empty() && text.back() == '\r' ? first_bytes(text, text.size() - 1) : text;
}

// The bytes with marks for what a terminal would not show.
void add_visible(text_buffer& into, std::string_view text) {
  std::size_t start = 0;
  if (begins_with(text, bom)) {
    into.add("<BOM>");
    start = bom.size();
  }
  // Where the final run of spaces begins: for "AB" and two spaces, 2 of 4. Only that run is
  // marked, since spaces inside the line can be seen; a space before a final carriage return is
  // not in it.
  std::size_t trailing = text.size();
  while (trailing > start && text[trailing - 1] == ' ') --trailing;
  for (std::size_t i = start; i < text.size(); ++i) {
    // Unsigned, so that a byte from 0x80 up reaches `add_hex` as 128 to 255 and not as a negative
    // value.
    const auto b = static_cast<unsigned char>(text[i]);
    if (i >= trailing) into.add("<ESP>");
    else if (b == '\r') into.add("<CR>");
    else if (b == '\t') into.add("<TAB>");
    else if (b >= 0x20 && b < 0x7F) into.add_byte(b);
    else {
      into.add("<x");
      into.add_hex(b, 2);
      into.add(">");
    }
  }
}

// The trap of the README's table that the bytes show, else the check's own rule.
std::string_view cause(code c, const json::where_fields& w) {
  // The first match wins, so the order goes from the most certain cause to the most general. The
  // first three codes settle it without looking at the text.
  const std::string_view text(w.text, w.text_length);
  const std::string_view line = as_checked(text);
  const std::string_view keyword = keyword_of(w.read);
  if (c == code::end_error) return "le fichier se termine avant cette lecture : une ligne manque, ou \\\\FINEND";
  if (c == code::data_error) return "aucun entier lisible : ecrire 2 seul sur la ligne qui suit \\\\FORMAT";
  if (c == code::erreur3) return "le code ne vaut pas 2";
  // Tested before the keywords: with these bytes in front, none of the comparisons below would
  // match.
  if (begins_with(text, bom)) return "une marque d'ordre des octets (BOM) en tete du fichier : l'enregistrer sans BOM";
  // A column past 1 means that this read began inside a line, after what the name's read had taken
  // of it.
  if (c == code::erreur4_finend && w.column > 1) {
    return "le nom du fichier de donnees fait 80 octets ou plus : la suite de sa ligne est lue a la place de \\\\FINEND";
  }
  if (!keyword.empty()) {
    if (same_but_case(line, keyword)) return "le mot-cle n'est pas en majuscules";
    if (line == after_bytes(keyword, 1)) return "un seul antislash : les mots-cles commencent par deux";
    // The longer size ensures that something follows the keyword, so the loop has bytes to judge
    // and `back()` looks at the tail. `\\FORMATS` passes here but is not blank, and goes on to the
    // later tests.
    if (begins_with(line, keyword) && line.size() > keyword.size()) {
      bool blanks = true;
      for (const char b : after_bytes(line, keyword.size())) blanks = blanks && (is_blank(b) || b == '\r');
      if (blanks && line.back() == '\r') return "un retour chariot en trop en fin de ligne";
      if (blanks) return "un blanc apres le mot-cle";
    }
    if (!line.empty() && is_blank(line.front())) return "un blanc ou une tabulation avant le mot-cle";
  }
  if (c == code::erreur4_fichiers && !line.empty() && line.front() >= '0' && line.front() <= '9') {
    return "le code est sur la mauvaise ligne, ou ecrit deux fois : \\\\FICHIERS doit suivre sa ligne";
  }
  // Comes after the keyword tests, so that a misspelt `\\FINEND` gets its exact cause rather than
  // being called missing.
  if (c == code::erreur4_finend) return "\\\\FINEND manque, ou une ligne de trop le precede";
  return "la ligne n'est pas celle qu'attend le format";
}

}  // namespace

// `w.read` must be from 0 to 8 when `w.known` is set, as it indexes `expected` directly.
void write_explanation(text_buffer& into, code c, const json::where_fields& w) {
  const verdict v = facts(c).verdict_of;
  // Failures are explained as well as rejects: `data_error` and `end_error` have causes of their
  // own.
  if (v == verdict::pass || !w.known) return;
  into.add("  lecture ");
  into.add_decimal(static_cast<std::uint64_t>(w.read));
  into.add(" (");
  add_shown(into, {w.check, w.check_length});  // the checker's word, shown only on a terminal
  into.add(")");
  if (w.line > 0) {
    into.add(", ligne ");
    into.add_decimal(static_cast<std::uint64_t>(w.line));
    into.add(", colonne ");
    into.add_decimal(static_cast<std::uint64_t>(w.column));
  }
  into.add("\n  attendu : ");
  into.add(expected[static_cast<std::size_t>(w.read)]);
  into.add("\n  trouve  : ");
  // The order matters: the first two cases say why there is no line to show, before an empty text
  // is taken for an empty line.
  if (w.read == 0) into.add("(pas de descripteur lisible)");
  else if (c == code::end_error) into.add("(fin du fichier)");
  else if (w.text_length == 0) into.add(w.read == 3 ? "(aucun entier a cet endroit)" : "(ligne vide)");
  else add_visible(into, {w.text, w.text_length});
  // Counts the bytes as read, not the marks: `\\FORMAT` with one carriage return shows 9 where 8
  // are expected, and `<BOM>` stands for 3.
  if (w.text_length > 0) {
    into.add(" (");
    into.add_decimal(w.text_length);
    into.add(w.text_length == 1 ? " octet)" : " octets)");
  }
  into.add("\n  cause probable : ");
  into.add(w.read == 0 ? "le fichier manque, ou n'est pas lisible" : cause(c, w));
  into.add("\n");
}

}  // namespace lot
