// Reading the manual page's claims and examples through mandoc's rendering.
#include "tests/install/manual_page.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace install_test {

namespace {

// One character of mandoc's ASCII output, where bold is "c\bc" and
// italics "_\bc".
struct glyph {
  char c;
  bool italic;
};
using glyph_line = std::vector<glyph>;

// mandoc indents the text of a section by this many columns.
constexpr std::string_view section_indent = "       ";
// Must equal the .SH name that mandoc_output writes, because render finds the start of the section
// by comparing whole lines with it.
constexpr std::string_view heading = "RENDERED";

// A line feed ends a line and does not part two: "a\n\nb\n" gives "a", "" and "b", with no empty
// entry after the last.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A request line `.NAME` or `.NAME args`.
bool is_request(const std::string& line, std::string_view name) {
  if (line.empty() || line[0] != '.') return false;
  const std::size_t start = line.find_first_not_of(' ', 1);
  if (start == std::string::npos || line.compare(start, name.size(), name) != 0) return false;
  const std::size_t end = start + name.size();
  // The name has to end here, so that a longer request such as .TPX is not taken for .TP.
  return end == line.size() || line[end] == ' ';
}

bool is_comment(const std::string& line) { return line.starts_with(".\\\"") || line.starts_with("\\\""); }

// Arguments of a request line, split at blanks, double quotes grouping.
std::vector<std::string> request_arguments(const std::string& line) {
  std::vector<std::string> arguments;
  // Starting at the first blank leaves the request's own name out; a line without blanks has no
  // arguments.
  std::size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    i = line.find_first_not_of(' ', i);
    if (i == std::string::npos) break;
    const bool quoted = line[i] == '"';
    const std::size_t start = quoted ? i + 1 : i;
    // A quoted argument runs to its closing quote, blanks included: .SH "EXIT STATUS" has the one
    // argument EXIT STATUS. Without a closing quote it takes the rest of the line.
    const std::size_t end = line.find(quoted ? '"' : ' ', start);
    arguments.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    i = end == std::string::npos ? end : end + 1;
  }
  return arguments;
}

// Folds each overstruck triple into one glyph: "_\bx" becomes an italic x, "x\bx" an upright x, as
// bold is not recorded.
glyph_line decode(const std::string& line) {
  glyph_line glyphs;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i + 2 < line.size() && line[i + 1] == '\b') {
      // "_\b_" could be a bold or an italic underscore; it counts as upright.
      glyphs.push_back({line[i + 2], line[i] == '_' && line[i + 2] != '_'});
      i += 2;
      continue;
    }
    glyphs.push_back({line[i], false});
  }
  return glyphs;
}

std::string plain(const glyph_line& glyphs) {
  std::string text;
  for (const glyph g : glyphs) text += g.c;
  return text;
}

// mandoc's ASCII output for a one-section page made of `body`, line by line.
std::vector<glyph_line> mandoc_output(const std::filesystem::path& mandoc, const std::vector<std::string>& body) {
  std::string document = ".TH RENDERED 1 2000-01-01\n.SH RENDERED\n";
  for (const std::string& line : body) document += line + "\n";
  const test_support::temp_dir dir;
  const std::filesystem::path file = dir.write("rendered.1", document);
  // The large width keeps mandoc from breaking long lines, which claimed_lines relies on when it
  // expects one output line for each tag.
  const auto result = test_support::run_program(mandoc, {.args = {"-T", "ascii", "-O", "width=1000", file.string()}});
  if (result.exit_status != 0) throw std::runtime_error("mandoc rejects the page's lines: " + result.err);
  std::vector<glyph_line> lines;
  for (const std::string& line : split_lines(result.out)) lines.push_back(decode(line));
  return lines;
}

bool is_blank(const glyph_line& line) { return plain(line).find_first_not_of(' ') == std::string::npos; }

// The section text of a one-section page made of `body`, one entry per
// output line: what lies between the section heading and the page footer,
// less the blank lines that part it from the footer.
std::vector<glyph_line> render(const std::filesystem::path& mandoc, const std::vector<std::string>& body) {
  const std::vector<glyph_line> lines = mandoc_output(mandoc, body);
  auto first = std::find_if(lines.begin(), lines.end(), [](const glyph_line& l) { return plain(l) == heading; });
  // base() of the reverse search is one past the last line that is not blank, which is the footer.
  auto end = std::find_if_not(lines.rbegin(), lines.rend(), is_blank).base();
  // Heading, at least one line and footer make three; with fewer, the iterator steps below would
  // leave the section.
  if (first == lines.end() || end - first < 3) throw std::runtime_error("mandoc's output has no section text");
  end = std::find_if_not(std::make_reverse_iterator(end - 1), std::make_reverse_iterator(first + 1), is_blank).base();
  return {first + 1, end};
}

// Takes off at most the section's own indent, so deeper indentation, such as that inside an
// example, survives.
glyph_line without_indent(glyph_line line) {
  std::size_t blanks = 0;
  while (blanks < line.size() && blanks < section_indent.size() && line[blanks].c == ' ') ++blanks;
  line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(blanks));
  return line;
}

// Builds the readable form and the fixed parts in one pass. "Nom = x" with an italic x is shown as
// "Nom = <x>" and has the parts "Nom = " and "".
claimed_line claim(const glyph_line& glyphs) {
  std::string shown;
  // Starting with one empty part gives a line that opens in italics an empty first part, so that
  // its beginning is left free; n italic runs make n + 1 parts.
  std::vector<std::string> parts{""};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const bool opens_italic = glyphs[i].italic && (i == 0 || !glyphs[i - 1].italic);
    const bool closes_italic = glyphs[i].italic && (i + 1 == glyphs.size() || !glyphs[i + 1].italic);
    if (opens_italic) shown += '<';
    shown += glyphs[i].c;
    if (closes_italic) shown += '>';
    if (!glyphs[i].italic) parts.back() += glyphs[i].c;
    if (closes_italic) parts.emplace_back();
  }
  return {shown, parts};
}

}  // namespace

// The first and last parts hold the ends of the line; each part between is
// taken where it first occurs after the one before, which leaves the most
// room for the rest.
bool claimed_line::matches(std::string_view line) const {
  // Without italics the first and last part are the same string, which the length check below
  // would count twice, refusing the very line claimed.
  if (parts.size() == 1) return line == parts[0];
  // Keeps the two ends from sharing characters, and the length computed for the middle from
  // wrapping below zero.
  if (line.size() < parts.front().size() + parts.back().size()) return false;
  if (!line.starts_with(parts.front()) || !line.ends_with(parts.back())) return false;
  std::string_view middle = line.substr(parts.front().size(), line.size() - parts.front().size() - parts.back().size());
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    const std::size_t at = middle.find(parts[i]);
    if (at == std::string_view::npos) return false;
    // Later parts may only match after this one: for "a", "b", "c" and "aXbYc" the middle "XbY"
    // shrinks to "Y".
    middle.remove_prefix(at + parts[i].size());
  }
  return true;
}

manual_page::manual_page(const std::filesystem::path& source, std::filesystem::path mandoc)
    : lines_(split_lines(test_support::read_file(source))), mandoc_(std::move(mandoc)) {
  if (lines_.empty()) throw std::runtime_error("no manual page at " + source.string());
}

std::vector<std::string> manual_page::section(std::string_view name) const {
  std::vector<std::string> body;
  bool inside = false;
  for (const std::string& line : lines_) {
    if (is_request(line, "SH")) {
      const auto arguments = request_arguments(line);
      // Decided anew at each .SH, so the next heading closes the section. The name has to be a
      // single argument, hence a name of two words needs quotes in the page.
      inside = arguments.size() == 1 && arguments[0] == name;
      continue;
    }
    if (inside) body.push_back(line);
  }
  // A heading with nothing under it is treated like a missing one; has_section turns this
  // exception into false.
  if (body.empty()) throw std::runtime_error("the manual page has no section " + std::string(name));
  return body;
}

// Collects the tag line of each .TP, renders them all in one mandoc run and turns each line of
// text into a claim.
std::vector<claimed_line> manual_page::claimed_lines(std::string_view name) const {
  const std::vector<std::string> body = section(name);
  std::vector<std::string> tags;
  std::size_t count = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!is_request(body[i], "TP")) continue;
    std::size_t tag = i + 1;
    while (tag < body.size() && is_comment(body[tag])) ++tag;
    if (tag == body.size()) throw std::runtime_error(".TP without a tag line in " + std::string(name));
    // A paragraph break keeps mandoc from filling neighbouring tags into one line; the blank lines
    // it brings are skipped below.
    if (!tags.empty()) tags.push_back(".PP");
    tags.push_back(body[tag]);
    ++count;
  }
  std::vector<claimed_line> claims;
  for (const glyph_line& line : render(mandoc_, tags)) {
    if (plain(line).empty()) continue;
    claims.push_back(claim(without_indent(line)));
  }
  // Catches a tag that renders as several lines or as none, either of which would make the claims
  // differ from what the page's source marks.
  if (claims.size() != count) throw std::runtime_error("a tag of " + std::string(name) + " takes more than one line");
  return claims;
}

std::vector<std::string> manual_page::example_blocks() const {
  std::vector<std::string> blocks;
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : section("EXAMPLES")) {
    if (is_request(line, "EX")) inside = true;
    // Stored after the .EX check and before the .EE check, so both requests reach mandoc with the
    // block and its line breaks are kept.
    if (inside) block.push_back(line);
    if (!is_request(line, "EE")) continue;
    std::string text;
    for (const glyph_line& rendered : render(mandoc_, block)) text += plain(without_indent(rendered)) + "\n";
    blocks.push_back(text);
    block.clear();
    inside = false;
  }
  return blocks;
}

bool manual_page::has_section(std::string_view name) const {
  try {
    return !section(name).empty();
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::vector<std::string> manual_page::title_arguments() const {
  for (const std::string& line : lines_) {
    if (is_request(line, "TH")) return request_arguments(line);
  }
  throw std::runtime_error("the manual page has no .TH line");
}

}  // namespace install_test
