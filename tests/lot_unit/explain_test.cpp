// The explanation under a refused record: each hint, from the bytes the
// read took, and the marks that make those bytes visible.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lot/explain.h"

namespace {

// Builds where_fields records by hand and checks the French text that write_explanation gives for
// them. A test picks a code and the bytes of a read, place packs them into a record, and explained
// turns code and record into one string. The table test then cuts the cause out of that string
// with cause_of and looks for the found line in it, while the other tests compare the string
// whole. Texts passed to place must fit its arrays, since the lengths it stores are those of the
// arguments.
json::where_fields place(std::int32_t read, std::int64_t line, std::int64_t column, std::string_view check,
                        std::string_view text) {
  json::where_fields w;
  w.known = true;
  w.read = read;
  w.line = line;
  w.column = column;
  check.copy(w.check, sizeof w.check);
  w.check_length = check.size();
  text.copy(w.text, sizeof w.text);
  w.text_length = text.size();
  return w;
}

std::string explained(lot::code c, const json::where_fields& w) {
  char bytes[2048];
  lot::text_buffer into = lot::buffer_over(bytes);
  // The result is copied into a string before returning, because the written bytes live in the
  // local array. A text cut at 2048 bytes fails the test here instead of passing for a short
  // explanation.
  lot::write_explanation(into, c, w);
  EXPECT_FALSE(into.overflowed);
  return std::string(into.view());
}

// The last line: the cause that the bytes show.
std::string cause_of(const std::string& explanation) {
  const std::string head = "  cause probable : ";
  const std::size_t at = explanation.rfind(head);
  // Without the heading or the final line feed, the whole explanation comes back behind a note, so
  // the failed comparison prints what was written.
  if (at == std::string::npos || !explanation.ends_with("\n")) return "(no cause line) " + explanation;
  // Drops the heading and the final line feed. A heading of 19 bytes at 100 and a cause of 21
  // bytes make 141 in all: the cut starts at 119 and takes 141 - 100 - 19 - 1 = 21.
  return explanation.substr(at + head.size(), explanation.size() - at - head.size() - 1);
}

struct hint_row {
  const char* what;
  lot::code c;
  std::int32_t read;
  std::int64_t column;
  // A string and not a char pointer, because one row holds a zero byte in its middle and needs its
  // length given.
  std::string text;
  const char* found;  // the "trouve" line's value, its byte count included
  const char* cause;
};

// The cause depends on the code and the read as well as on the bytes: "2" is a misplaced code at
// read 5, while "a" there falls to the general rule, as does " texte" at read 6, which looks for
// no keyword.
std::vector<hint_row> hint_rows() {
  using lot::code;
  // The byte count is that of the bytes read, not of the marks: the keyword FINEND with its
  // backslashes is 8 bytes, and a blank, a tab and a blank make 11. Blanks are marked only in the
  // run that ends the line, so the one before the tab stays plain. An empty text is worded by its
  // code: no integer, end of file or empty line.
  return {
      {"keyword in lower case", code::erreur2, 2, 1, "\\\\format", "\\\\format (8 octets)",
       "le mot-cle n'est pas en majuscules"},
      {"one letter's case", code::erreur4_fichiers, 5, 1, "\\\\FIChIERS", "\\\\FIChIERS (10 octets)",
       "le mot-cle n'est pas en majuscules"},
      {"one backslash", code::erreur1, 1, 1, "\\MOLVAN-PESKET", "\\MOLVAN-PESKET (14 octets)",
       "un seul antislash : les mots-cles commencent par deux"},
      {"a carriage return too many", code::erreur2, 2, 1, "\\\\FORMAT\r\r", "\\\\FORMAT<CR><CR> (10 octets)",
       "un retour chariot en trop en fin de ligne"},
      {"a blank after the keyword", code::erreur4_finend, 8, 1, "\\\\FINEND \t ",
       "\\\\FINEND <TAB><ESP> (11 octets)", "un blanc apres le mot-cle"},
      {"a tab before the keyword", code::erreur2, 2, 1, "\t\\\\FORMAT", "<TAB>\\\\FORMAT (9 octets)",
       "un blanc ou une tabulation avant le mot-cle"},
      {"a byte order mark", code::erreur1, 1, 1, "\xEF\xBB\xBF\\\\MOLVAN-PESKET",
       "<BOM>\\\\MOLVAN-PESKET (18 octets)",
       "une marque d'ordre des octets (BOM) en tete du fichier : l'enregistrer sans BOM"},
      {"a name of 80 bytes", code::erreur4_finend, 8, 81, "x", "x (1 octet)",
       "le nom du fichier de donnees fait 80 octets ou plus : la suite de sa ligne est lue a la place de \\\\FINEND"},
      {"the code where FICHIERS goes", code::erreur4_fichiers, 5, 1, "2", "2 (1 octet)",
       "le code est sur la mauvaise ligne, ou ecrit deux fois : \\\\FICHIERS doit suivre sa ligne"},
      {"another line where FINEND goes", code::erreur4_finend, 8, 1, "fin", "fin (3 octets)",
       "\\\\FINEND manque, ou une ligne de trop le precede"},
      {"the code is not 2", code::erreur3, 3, 4, "3", "3 (1 octet)", "le code ne vaut pas 2"},
      {"no integer", code::data_error, 3, 1, "", "(aucun entier a cet endroit)",
       "aucun entier lisible : ecrire 2 seul sur la ligne qui suit \\\\FORMAT"},
      {"the end of the file", code::end_error, 8, 1, "", "(fin du fichier)",
       "le fichier se termine avant cette lecture : une ligne manque, ou \\\\FINEND"},
      {"an empty line", code::erreur1, 1, 1, "", "(ligne vide)", "la ligne n'est pas celle qu'attend le format"},
      // Bytes a terminal would not show, each as its mark.
      {"control and high bytes", code::erreur1, 1, 1, std::string("a\x01\x7F\xE9\0b", 6),
       "a<x01><x7F><xE9><x00>b (6 octets)", "la ligne n'est pas celle qu'attend le format"},
      {"one leading blank only", code::erreur1, 1, 1, " x", " x (2 octets)",
       "un blanc ou une tabulation avant le mot-cle"},
      // Near the hints without being one: each falls to the rule itself.
      {"the keyword itself", code::erreur2, 2, 1, "\\\\FORMAT", "\\\\FORMAT (8 octets)",
       "la ligne n'est pas celle qu'attend le format"},
      {"same length, another word", code::erreur2, 2, 1, "\\\\FORMA~", "\\\\FORMA~ (8 octets)",
       "la ligne n'est pas celle qu'attend le format"},
      {"the keyword and more", code::erreur2, 2, 1, "\\\\FORMATS", "\\\\FORMATS (9 octets)",
       "la ligne n'est pas celle qu'attend le format"},
      {"the keyword, a blank and more", code::erreur2, 2, 1, "\\\\FORMAT x", "\\\\FORMAT x (10 octets)",
       "la ligne n'est pas celle qu'attend le format"},
      {"a read without keyword", code::erreur4_fichiers, 6, 1, " texte", " texte (6 octets)",
       "la ligne n'est pas celle qu'attend le format"},
      {"a letter where FICHIERS goes", code::erreur4_fichiers, 5, 1, "a", "a (1 octet)",
       "la ligne n'est pas celle qu'attend le format"},
      {"an empty line where FICHIERS goes", code::erreur4_fichiers, 5, 1, "", "(ligne vide)",
       "la ligne n'est pas celle qu'attend le format"},
      {"the keyword, then words and blanks", code::erreur2, 2, 1, "\\\\FORMAT x y", "\\\\FORMAT x y (12 octets)",
       "la ligne n'est pas celle qu'attend le format"},
      {"blanks alone", code::erreur1, 1, 1, "  ", "<ESP><ESP> (2 octets)", "un blanc ou une tabulation avant le mot-cle"},
  };
}

TEST(LotExplain, EachHintFromTheBytesRead) {
  for (const hint_row& row : hint_rows()) {
    SCOPED_TRACE(row.what);
    const std::string shown = explained(row.c, place(row.read, 4, row.column, "mot-cle", row.text));
    EXPECT_EQ(cause_of(shown), row.cause);
    // The line feeds at both ends make the search match the full line; without the last one, a
    // line with something more after the byte count would pass too.
    const std::string found = "\n  trouve  : " + std::string(row.found) + "\n";
    EXPECT_NE(shown.find(found), std::string::npos) << shown;
  }
}

// Pins the order and wording of the four lines, which the table test does not look at. With -1 for
// line and column, the first line stops after the check word.
TEST(LotExplain, WholeTextOfARead) {
  EXPECT_EQ(explained(lot::code::erreur2, place(2, 2, 1, "identificateur", "\\\\FORMAT  ")),
            "  lecture 2 (identificateur), ligne 2, colonne 1\n"
            "  attendu : \\\\FORMAT, 8 octets, seul sur la ligne suivante\n"
            "  trouve  : \\\\FORMAT<ESP><ESP> (10 octets)\n"
            "  cause probable : un blanc apres le mot-cle\n");
  // No descriptor opened: no place in it.
  EXPECT_EQ(explained(lot::code::name_error, place(0, -1, -1, "ouverture", "")),
            "  lecture 0 (ouverture)\n"
            "  attendu : le descripteur VX_H308D2E1.txt, lisible, dans le repertoire\n"
            "  trouve  : (pas de descripteur lisible)\n"
            "  cause probable : le fichier manque, ou n'est pas lisible\n");
}

TEST(LotExplain, NothingForAPassOrWithoutAPlace) {
  EXPECT_EQ(explained(lot::code::ok, place(8, 7, 1, "fin", "\\\\FINEND")), "");
  json::where_fields unknown = place(2, 2, 1, "identificateur", "\\\\format");
  // The other fields still hold the lower-case keyword that gets a hint in the table, so the empty
  // result can come only from this flag.
  unknown.known = false;
  EXPECT_EQ(explained(lot::code::erreur2, unknown), "");
}

}  // namespace
