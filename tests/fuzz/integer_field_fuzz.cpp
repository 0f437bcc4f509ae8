// libFuzzer target: one integer field read with width 0 (iio.get) from a regular
// file that holds the input, checked against the reference reading and, for
// plain decimal fields, against std::from_chars.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_reading.h"
#include "text_io/integer_field.h"
#include "text_io/text_io_impl.h"

namespace {

using fuzz_support::broken;

// The path is built on the first call and kept, so the scratch directory is asked for once and
// each input goes through the same file name.
const std::string& field_file() {
  static const std::string path = fuzz_support::scratch_directory() + "/field.txt";
  return path;
}

struct observed {
  fuzz_support::outcome failure;
  std::int32_t value = 0;
  int next = 0;  // the character getc gives after the call
  fuzz_reference::counters after;
};

// Does one whole cycle for an input: write the file, open it, read the field, note the state,
// close. A failure of the read is caught here and kept as data, so the checks can compare it like
// a value.
observed read_once(std::string_view input) {
  fuzz_support::write_file(field_file(), input);
  text_io::file_type file = nullptr;
  text_io::open(file, text_io::file_mode::in_file, field_file(), "");
  observed seen;
  // On a failure the assignment never happens and value keeps its 0; described() then prints the
  // kind and message only, so that 0 is not compared.
  if (!failures::completes([&] { seen.value = text_io::iio::get(file, 0); })) {
    seen.failure = fuzz_support::current_failure();
  }
  // The counters are copied before getc, because taking one more character would move them past
  // the state the call left.
  seen.after = {file->page, file->line, file->col};
  seen.next = text_io::getc(file);
  text_io::close(file);
  return seen;
}

// Kinds are compared by address and messages by their exact text; a null kind means that a value
// was read.
bool is_foreseen(const fuzz_support::outcome& failure) {
  if (failure.kind == nullptr) return true;
  if (failure.kind == &failures::END_ERROR) return failure.message == "a-textio:396";
  if (failure.kind != &failures::DATA_ERROR) return false;
  // In the reference's terms these are a field that cannot be scanned or is out of range, a value
  // with characters of its field left over, and a field of more than 255 characters.
  return failure.message == "a-tiinio:71 instantiated at vx_h308d2e5:21" || failure.message == "a-tigeau:61" ||
         failure.message == "a-tigeau:438";
}

std::string described(const fuzz_support::outcome& failure, std::int32_t value) {
  if (failure.kind == nullptr) return "value " + std::to_string(value);
  return std::string(fuzz_support::kind_name(failure.kind)) + " : " + failure.message;
}

// For an input that is leading matter, an optional sign, decimal digits and a
// terminator that cannot continue a field (or the end of the input): the field
// text, its value by std::from_chars on 64 bits when it fits, and where it ends.
struct plain_decimal {
  // A view into the input, sign included, so it is valid only as long as the input's bytes are.
  std::string_view text;
  std::optional<std::int64_t> value;  // empty when beyond 64 bits
  std::size_t end;
};

// Gives nothing for an input of another shape. For "  -42 x" the text is "-42", the value -42 and
// end is 5, the position of the space after the digits.
std::optional<plain_decimal> as_plain_decimal(std::string_view input) {
  const std::size_t start = input.find_first_not_of(" \t\n\f");
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t p = start;
  if (input[p] == '+' || input[p] == '-') ++p;
  const std::size_t digits = p;
  while (p < input.size() && input[p] >= '0' && input[p] <= '9') ++p;
  if (p == digits) return std::nullopt;
  // These characters could carry the field on, as in 16#FF#, 1E3 or 1_000, so such inputs are left
  // to the reference check.
  if (p < input.size() && std::string_view("#:Ee_").find(input[p]) != std::string_view::npos) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [stop, error] = std::from_chars(input.data() + digits, input.data() + p, magnitude);
  plain_decimal d{input.substr(start, p - start), std::nullopt, p};
  // The magnitude is read without its sign and held to 2^63 - 1, so negating it cannot overflow.
  // An empty value is enough for anything larger, since it lies far outside 32 bits anyway.
  if (error == std::errc{} && stop == input.data() + p && magnitude <= 9223372036854775807ULL) {
    const auto m = static_cast<std::int64_t>(magnitude);
    d.value = input[start] == '-' ? -m : m;
  }
  return d;
}

void check_plain_decimal(std::string_view input, const observed& seen) {
  const auto plain = as_plain_decimal(input);
  if (!plain) return;
  const std::string got = described(seen.failure, seen.value);
  // Length is judged before value: 300 zeros have the value 0, which fits, yet the field must
  // fail. The sign counts too, so a sign and 255 digits make 256 characters.
  if (plain->text.size() > 255) {
    if (seen.failure.kind != &failures::DATA_ERROR || seen.failure.message != "a-tigeau:438") {
      broken("a plain decimal field of more than 255 characters", "DATA_ERROR : a-tigeau:438", got, input);
    }
    return;
  }
  // The sign matters at the edge: -2147483648 fits and 2147483648 does not. An empty value counts
  // as out of range.
  const bool fits = plain->value && *plain->value >= INT32_MIN && *plain->value <= INT32_MAX;
  if (fits) {
    if (seen.failure.kind != nullptr || seen.value != *plain->value) {
      broken("a plain decimal field in range gives its value", "value " + std::to_string(*plain->value), got, input);
    }
    // The cast keeps a byte such as 0xFF at 255, apart from the -1 that stands for the end of the
    // input.
    const int terminator = plain->end < input.size() ? static_cast<unsigned char>(input[plain->end]) : -1;
    if (seen.next != terminator) {
      broken("the terminator of a plain decimal field is left next", std::to_string(terminator),
             std::to_string(seen.next), input);
    }
  } else if (seen.failure.kind != &failures::DATA_ERROR ||
             seen.failure.message != "a-tiinio:71 instantiated at vx_h308d2e5:21") {
    broken("a plain decimal field out of range", "DATA_ERROR : a-tiinio:71 instantiated at vx_h308d2e5:21", got,
           input);
  }
}

// Covers every input, whatever its shape, and compares the outcome, the next character and the
// counters. Outcomes are compared as text, so the reference's value counts only when it reports no
// failure.
void check_against_reference(std::string_view input, const observed& seen) {
  const fuzz_reference::field_reading ref = fuzz_reference::read_field(input, 0);
  const fuzz_support::outcome expected{ref.kind, std::string(ref.message)};
  const std::string got = described(seen.failure, seen.value);
  if (got != described(expected, ref.value)) broken("outcome as the reference reads it", described(expected, ref.value), got, input);
  const int next = ref.next < input.size() ? static_cast<unsigned char>(input[ref.next]) : -1;
  if (seen.next != next) broken("the character left next", std::to_string(next), std::to_string(seen.next), input);
  const auto counters = [](const fuzz_reference::counters& c) {
    return "page " + std::to_string(c.page) + " line " + std::to_string(c.line) + " col " + std::to_string(c.col);
  };
  if (counters(seen.after) != counters(ref.after)) {
    broken("page, line and col after the call", counters(ref.after), counters(seen.after), input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("VXRT_MEMORY_LIMIT");  // no cap on the run-time's heap
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const observed seen = read_once(input);
  if (!is_foreseen(seen.failure)) {
    broken("the outcome is a value or a foreseen failure", "a value, END_ERROR or DATA_ERROR with its messages",
           described(seen.failure, seen.value), input);
  }
  // Its expected values come from std::from_chars rather than the reference, so a mistake shared
  // by the run-time and the reference can still show here.
  check_plain_decimal(input, seen);
  check_against_reference(input, seen);
  return 0;
}
