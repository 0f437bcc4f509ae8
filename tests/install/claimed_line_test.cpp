// A claim of the manual page stands for exactly the lines that its fixed
// text allows, whatever its italic parts hold.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/install/manual_page.h"

namespace {

// Checks claimed_line::matches against a table of fixed parts, sample lines and expected answers.
// Each row becomes a claim built directly from its parts, so neither a manual page nor mandoc is
// involved; the gap between two neighbouring parts plays the role of italic text.
struct match_case {
  std::vector<std::string> parts;
  std::string_view line;
  bool matches;
};

TEST(claimed_line, matches_the_whole_line_around_its_italic_parts) {
  // The last two rows guard against overlap: "ab" and "ba" need four characters between them, so
  // the three of "aba" cannot serve both ends.
  const match_case cases[] = {
      {{"ERREUR 3 : CODE FORMAT INCORRECT"}, "ERREUR 3 : CODE FORMAT INCORRECT", true},
      {{"ERREUR 3 : CODE FORMAT INCORRECT"}, "ERREUR 3 : CODE FORMAT INCORRECT ", false},
      {{"ERREUR 3 : CODE FORMAT INCORRECT"}, "RREUR 3 : CODE FORMAT INCORRECT", false},
      {{"Nom du fichier = ", ""}, "Nom du fichier = releve.dat", true},
      {{"Nom du fichier = ", ""}, "Nom du fichier = ", true},
      {{"Nom du fichier = ", ""}, "Nom du fichier =", false},
      {{"Nom du fichier = ", ""}, "Nom de fichier = x", false},
      {{"", " : ", ""}, "raised X : y", true},
      {{"", " : ", ""}, "raised X y", false},
      {{"a", "b", "c"}, "aXbYc", true},
      {{"a", "b", "c"}, "abc", true},
      {{"a", "b", "c"}, "ac", false},
      {{"ab", "ba"}, "aba", false},
      {{"a", "a"}, "a", false},
  };
  for (const match_case& one : cases) {
    const install_test::claimed_line claim{"", one.parts};
    EXPECT_EQ(claim.matches(one.line), one.matches) << '"' << one.line << "\" against " << one.parts.size() << " parts";
  }
}

}  // namespace
