// Collecting the string literals of the program's C++ sources.
#include "tests/install/program_literals.h"

#include <cctype>
#include <optional>

#include "tests/support/temp_dir.h"

namespace install_test {

namespace {

// Scans C++ source text in one pass and collects the contents of its string literals, escapes
// decoded. string_literals looks at the current character and hands comments, character literals
// and strings to helpers, which share one index and move it past what they read. program_literals
// walks a source tree and gathers the literals of its source files in a set.
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The -1 for other characters also ends the run of digits in escape().
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape that starts after the backslash at `i`; moves `i` past it.
char escape(std::string_view s, std::size_t& i) {
  const char c = s[i++];
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'a': return '\a';
    case 'b': return '\b';
    default: break;
  }
  int value = 0;
  if (c == 'x') {
    while (i < s.size() && hex_value(s[i]) >= 0) value = value * 16 + hex_value(s[i++]);
    return static_cast<char>(value);
  }
  // Quotes, backslashes and other characters without a special meaning stand for themselves.
  if (!is_octal(c)) return c;
  value = c - '0';
  // An octal escape has at most three digits: "\1012" is an 'A' followed by a '2'.
  for (int digits = 1; digits < 3 && i < s.size() && is_octal(s[i]); ++digits) value = value * 8 + (s[i++] - '0');
  return static_cast<char>(value);
}

// The literal whose opening quote is at `i`; moves `i` past its closing quote.
std::string quoted(std::string_view s, std::size_t& i) {
  std::string text;
  for (++i; i < s.size() && s[i] != '"';) {
    if (s[i] != '\\') {
      text += s[i++];
      continue;
    }
    ++i;
    if (i < s.size()) text += escape(s, i);
  }
  ++i;
  return text;
}

// A raw literal R"delim(...)delim" whose quote is at `i`.
std::string raw(std::string_view s, std::size_t& i) {
  const std::size_t open = s.find('(', i);
  // The delimiter is part of the end mark, so quotes and a plain )" inside R"x(...)x" remain text.
  const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
  const std::size_t end = s.find(close, open);
  std::string text(s.substr(open + 1, end - open - 1));
  i = end == std::string_view::npos ? s.size() : end + close.size();
  return text;
}

void skip_comment(std::string_view s, std::size_t& i) {
  const bool line = s[i + 1] == '/';
  const std::size_t end = s.find(line ? "\n" : "*/", i + 2);
  i = end == std::string_view::npos ? s.size() : end + (line ? 1 : 2);
}

// A quote after a letter or digit is a digit separator (4'096), not a literal.
void skip_character(std::string_view s, std::size_t& i) {
  const bool separator = i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1])) != 0;
  if (separator) {
    ++i;
    return;
  }
  for (++i; i < s.size() && s[i] != '\''; ++i) {
    // Steps over the escaped character, so that the middle quote of '\'' does not end the literal.
    if (s[i] == '\\') ++i;
  }
  ++i;
}

bool is_source(const std::filesystem::path& file) {
  const auto extension = file.extension();
  return extension == ".cpp" || extension == ".cc" || extension == ".h" || extension == ".hpp";
}

bool is_skipped_directory(const std::filesystem::path& directory) {
  const std::string name = directory.filename().string();
  // The tests hold the very texts that are looked up, so reading them would let each lookup
  // succeed by itself. A CMakeCache.txt marks a build tree.
  return name == "tests" || name.starts_with('.') || std::filesystem::exists(directory / "CMakeCache.txt");
}

}  // namespace

std::vector<std::string> string_literals(std::string_view s) {
  std::vector<std::string> literals;
  // Optional, so that a pending empty literal differs from none at all.
  std::optional<std::string> joining;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*')) {
      skip_comment(s, i);
    } else if (c == '\'') {
      skip_character(s, i);
    } else if (c == '"') {
      const bool is_raw = i > 0 && s[i - 1] == 'R';
      const std::string text = is_raw ? raw(s, i) : quoted(s, i);
      joining = joining.value_or("") + text;
    } else {
      if (std::isspace(static_cast<unsigned char>(c)) == 0 && joining) {
        literals.push_back(*joining);
        joining.reset();
      }
      ++i;
    }
  }
  if (joining) literals.push_back(*joining);
  return literals;
}

std::set<std::string> program_literals(const std::filesystem::path& root) {
  std::set<std::string> literals;
  auto entry = std::filesystem::recursive_directory_iterator(root);
  for (; entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    if (entry->is_directory() && is_skipped_directory(entry->path())) {
      // Keeps the iterator from entering the directory; continue alone would skip just its own
      // entry.
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file() || !is_source(entry->path())) continue;
    for (std::string& literal : string_literals(test_support::read_file(entry->path()))) literals.insert(std::move(literal));
  }
  return literals;
}

}  // namespace install_test
