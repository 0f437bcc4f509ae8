// The literal reader that the page's check relies on: every literal the
// compiler would see, as it would see it, and nothing from comments.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/install/program_literals.h"

namespace {

// Feeds small source fragments to the string-literal reader and compares the vectors, so the
// count, order and decoded bytes of the literals must all match. The label of a row is printed
// only when its comparison fails.
struct literal_case {
  std::string_view what;
  std::string_view source;
  std::vector<std::string> literals;
};

TEST(program_literals, reads_literals_as_the_compiler_does) {
  // Raw literals hand the reader its escapes undecoded, so it must itself turn \x41\101 into AA.
  // The raw-literal row needs the delimiter src because its text contains the )" that would end a
  // plain raw literal.
  const literal_case cases[] = {
      {"a call", R"(raise(DATA_ERROR, "a-tigeau:61");)", {"a-tigeau:61"}},
      {"two literals", R"(f("a", "b");)", {"a", "b"}},
      {"adjacent literals joined", "x = \"stack overflow \"\n    \"(or erroneous memory access)\";",
       {"stack overflow (or erroneous memory access)"}},
      {"escapes", R"(s = "\\\\MOLVAN\t\"\x41\101\n";)", {"\\\\MOLVAN\t\"AA\n"}},
      {"a line comment", "// \"not this\"\nf(\"this\");", {"this"}},
      {"a block comment", "/* \"not\n this\" */ f(\"this\");", {"this"}},
      {"a quote in a character", R"(c = '"'; s = "x";)", {"x"}},
      {"a digit separator", R"(n = 4'096; s = "y";)", {"y"}},
      {"a raw literal", R"src(s = R"(a\n"b)";)src", {"a\\n\"b"}},
      {"an empty literal", R"(s = "";)", {""}},
      {"no literal", "int x = 0;", {}},
  };
  for (const literal_case& one : cases) {
    EXPECT_EQ(install_test::string_literals(one.source), one.literals) << one.what;
  }
}

}  // namespace
