// Staging a record and writing it out, whole or as standard output takes it.
#include "lot/output.h"

#include "lot/explain.h"
#include "lot/text.h"
#include "platform/platform.h"

namespace lot {

namespace {

// Room for the few lines under a refused record that tell a person why.
constexpr std::size_t explanation_capacity = 2048;

}  // namespace

bool stage_record(record_out& out, record_format format, std::string_view directory, code c, std::string_view detail,
                  const record_extras& extras) {
  const std::size_t needed =
      record_capacity(directory.size() + detail.size() + 64) + (extras.explain ? explanation_capacity : 0);
  if (out.capacity < needed) {
    char* bytes = static_cast<char*>(platform::allocate_block(needed));
    if (bytes == nullptr) return false;
    platform::free_block(out.bytes);
    out.bytes = bytes;
    out.capacity = needed;
  }
  text_buffer line{out.bytes, out.capacity};
  write_record(line, format, directory, c, detail, extras.where, extras.tsv_where);
  if (extras.explain) write_explanation(line, c, extras.where);
  out.length = line.length;
  out.written = 0;
  return true;
}

bool write_staged(record_out& out, output_refusal& why) {
  while (pending(out) && !out.blocked) {
    if (!platform::output_takes_now()) {
      out.blocked = true;
      break;
    }
    const platform::output_result r = platform::write_output(out.bytes + out.written, out.length - out.written);
    out.written += r.written;
    out.blocked = r.blocked;
    if (r.gone) {
      why = {true, 0, platform::refusal::none};
      return false;
    }
    // Nothing taken and nothing said: refused all the same, never tried again in a loop.
    if (r.error != 0 || (r.written == 0 && !r.blocked)) {
      why = {false, r.error, r.reason};
      return false;
    }
  }
  return true;
}

void release(record_out& out) {
  platform::free_block(out.bytes);
  out = {};
}

}  // namespace lot
