// What the manual page claims the program writes, and its example blocks,
// read from the page's source and rendered by mandoc so that roff escapes
// (\e, \-, \(aq ...) and fonts come out as a reader sees them.
//
// The page marks its claims by layout: in OUTPUT and DIAGNOSTICS the input
// line after each .TP (comments skipped) is one line that the program writes;
// a part set in italics stands for text that varies. In EXAMPLES the blocks
// between .EX and .EE are shown verbatim (blank lines at a block's end
// cannot be told from the space mandoc leaves before the footer).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace install_test {

struct claimed_line {
  std::string shown;  // as rendered, each italic part shown as <part>
  // The text around the italic parts: parts[0], any text, parts[1], ...
  std::vector<std::string> parts;

  // Whether `line` is a line that the claim stands for, whole.
  bool matches(std::string_view line) const;
};

class manual_page {
 public:
  manual_page(const std::filesystem::path& source, std::filesystem::path mandoc);

  std::vector<claimed_line> claimed_lines(std::string_view section) const;
  // Each block's text, every line ended by a line feed.
  std::vector<std::string> example_blocks() const;
  // Whether the page has a section of that name, holding any line.
  bool has_section(std::string_view name) const;
  // The arguments of the .TH line, unquoted.
  std::vector<std::string> title_arguments() const;

 private:
  std::vector<std::string> section(std::string_view name) const;

  std::vector<std::string> lines_;
  std::filesystem::path mandoc_;
};

}  // namespace install_test
