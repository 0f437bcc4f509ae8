#!/usr/bin/env bash
# check/ sees text_io through its public face alone (text_io/text_io.h): the
# file record, the character primitives and the loader are text_io's own
# (text_io/text_io_impl.h and the headers beside it), as a C library keeps its
# FILE internals from the programs that use stdio.h.
# Usage: public_face.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0
if grep -rnE --include='*.cpp' --include='*.h' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"text_io/' check | grep -vE '"text_io/text_io\.h"'; then
  echo "public_face: check/ includes the text_io headers above, not its public face text_io/text_io.h" >&2
  status=1
fi
# A check that reads no file passes anything.
if [ -z "$(find check -name '*.cpp' -print -quit)" ]; then
  echo "public_face: no sources found under check/" >&2
  status=1
fi
exit $status
