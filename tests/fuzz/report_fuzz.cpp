// libFuzzer target: the failure report and the end of a run, in process. The
// input chooses a failure kind, the way it is raised and passed on, its
// message (any length, any bytes), how much of each write request standard
// error takes, and whether the report's own copy of the occurrence can be
// allocated. The bytes that reach standard error must be the first ones of
// an independent model of the report, up to the first refused request, with
// the rest of a short write offered again, followed by one end with status
// 1, with nothing left allocated.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/vx_h308d2e5.h"
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "run/report.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/seams/report_end.h"

namespace {

using fuzz_support::broken;

struct printed_kind {
  const failures::exception_data* kind;
  std::string_view name;  // as the report must print it
};

const std::array<printed_kind, 15> kinds = {{
    {&failures::CONSTRAINT_ERROR, "CONSTRAINT_ERROR"},
    {&failures::NUMERIC_ERROR, "NUMERIC_ERROR"},
    {&failures::PROGRAM_ERROR, "PROGRAM_ERROR"},
    {&failures::STORAGE_ERROR, "STORAGE_ERROR"},
    {&failures::TASKING_ERROR, "TASKING_ERROR"},
    {&failures::ABORT_SIGNAL, "_ABORT_SIGNAL"},
    {&failures::STATUS_ERROR, "ADA.IO_EXCEPTIONS.STATUS_ERROR"},
    {&failures::MODE_ERROR, "ADA.IO_EXCEPTIONS.MODE_ERROR"},
    {&failures::NAME_ERROR, "ADA.IO_EXCEPTIONS.NAME_ERROR"},
    {&failures::USE_ERROR, "ADA.IO_EXCEPTIONS.USE_ERROR"},
    {&failures::DEVICE_ERROR, "ADA.IO_EXCEPTIONS.DEVICE_ERROR"},
    {&failures::END_ERROR, "ADA.IO_EXCEPTIONS.END_ERROR"},
    {&failures::DATA_ERROR, "ADA.IO_EXCEPTIONS.DATA_ERROR"},
    {&failures::LAYOUT_ERROR, "ADA.IO_EXCEPTIONS.LAYOUT_ERROR"},
    {&check::PROBLEME, "VX_H308D2E5.PROBLEME"},
}};

// A kind no region of the system names: a handler for it passes everything on.
const failures::exception_data unnamed_kind{false, 'A', 8, "UNNAMED", nullptr, 0};

enum class raise_way { plain, from_signal, passed_on, saved_and_raised_again };

// The input, byte by byte: kind, way, eight bytes of standard error's plan
// for its first requests (tests/fuzz/seams/report_end.h), heap flag, four
// bytes left unread (a corpus of an earlier layout reads the same); the rest
// is the message.
struct fuzz_case {
  const printed_kind* kind;
  raise_way way;
  std::uint64_t plan;
  bool heap_refuses;
  std::string_view rest;
};

fuzz_case decoded(std::string_view input) {
  std::array<std::uint8_t, 15> head{};
  const std::size_t taken = input.size() < head.size() ? input.size() : head.size();
  std::memcpy(head.data(), input.data(), taken);
  fuzz_case c{};
  c.kind = &kinds[head[0] % kinds.size()];
  c.way = static_cast<raise_way>(head[1] % 4);
  for (std::size_t i = 0; i < 8; ++i) c.plan |= std::uint64_t{head[2 + i]} << (8 * i);
  c.heap_refuses = (head[10] & 1) != 0;
  c.rest = input.substr(taken);
  return c;
}

// --- the model ------------------------------------------------------------

std::string model_message(const fuzz_case& c) {
  constexpr std::size_t most = 200;
  return std::string(c.rest.substr(0, most));
}

// The bytes offered to standard error: the report without its carriage returns.
std::string model_report(const fuzz_case& c) {
  const std::string message = model_message(c);
  std::string report = "\nraised " + std::string(c.kind->name);
  if (!message.empty()) report += " : " + message;
  report += "\n";
  std::string offered;
  for (const char ch : report) {
    if (ch != '\r') offered += ch;
  }
  return offered;
}

// What standard error holds when each request offers all that is left, up
// to the first request of which it takes nothing; and how many requests.
struct arrival {
  std::string taken;
  std::size_t requests = 0;
};

arrival arrived(const std::string& offered, std::uint64_t plan) {
  arrival a;
  while (a.taken.size() < offered.size()) {
    const std::size_t left = offered.size() - a.taken.size();
    const std::size_t n = fuzz_report_end::taken_by_request(plan, a.requests++, left);
    if (n == 0) break;
    a.taken += offered.substr(a.taken.size(), n);
  }
  return a;
}

// --- the run's end --------------------------------------------------------

[[noreturn]] void raise_as_chosen(const fuzz_case& c) {
  const failures::exception_data& kind = *c.kind->kind;
  switch (c.way) {
    case raise_way::plain: failures::raise_exception(kind, c.rest);
    case raise_way::from_signal: failures::raise_from_signal_handler(kind, c.rest);
    case raise_way::passed_on:
      if (!failures::completes([&] { failures::raise_exception(kind, c.rest); }) &&
          !failures::is_current(unnamed_kind)) {
        failures::pass_on();
      }
      break;
    case raise_way::saved_and_raised_again:
      if (!failures::completes([&] { failures::raise_exception(kind, c.rest); })) {
        failures::exception_occurrence saved{};
        failures::save_occurrence(saved, failures::current_occurrence());
        static_cast<void>(failures::completes(
            [] { failures::raise_exception(failures::DATA_ERROR, "a-tiinio:71 instantiated at vx_h308d2e5:21"); }));
        failures::reraise_occurrence_no_defer(saved);
      }
      break;
  }
  std::abort();  // every way raises; a region that swallowed the failure is a broken target
}

// Raises with no handler region active, so that the failure is unhandled and
// the report is written; the platform's end brings control back here.
void run_to_its_end(const fuzz_case& c) {
  fuzz_report_end::begin(c.plan, c.heap_refuses);
  if (setjmp(fuzz_report_end::way_back) == 0) raise_as_chosen(c);
}

std::string ends_described(const fuzz_report_end::observed_end& e) {
  std::string text;
  for (const auto& end : e.ends) text += std::string(1, end.how) + std::to_string(end.status) + " ";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("VXRT_MEMORY_LIMIT");  // no cap on the run-time's heap
  // As the lifecycle does at start: a raise that meets no region ends in the report.
  failures::set_unhandled_action(run::unhandled_exception_terminate);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const fuzz_case c = decoded(input);
  run_to_its_end(c);
  const fuzz_report_end::observed_end& e = fuzz_report_end::seen();
  const std::string offered = model_report(c);
  const arrival expected = arrived(offered, c.plan);
  if (e.stderr_requests != expected.requests) {
    broken("the rest offered again after a short write, nothing after a refusal",
           std::to_string(expected.requests), std::to_string(e.stderr_requests), input);
  }
  if (e.err != expected.taken) broken("the report's bytes that standard error took", expected.taken, e.err, input);
  if (e.other_writes != 0) broken("nothing but the report is written", "0", std::to_string(e.other_writes), input);
  // The exit processing leaves this seam by a raise, which the report's own
  // region turns into the end at once; a heap that refuses the report's copy
  // changes nothing of that.
  if (ends_described(e) != "x1 a1 ") broken("one end, by exit with status 1", "x1 a1 ", ends_described(e), input);
  if (e.blocks_in_use != 0) broken("the report's copy is given back", "0", std::to_string(e.blocks_in_use), input);
  return 0;
}
