#!/usr/bin/env bash
# A tree of data sets for the tests across machines (sourced): passing,
# rejected and missing descriptors under names that hold spaces, tabs,
# quotes, backslashes, line feeds, carriage returns and bytes above 127.

# mh_make_data DIR SAMPLE COUNT: COUNT data sets under DIR, numbered so that
# their order is known; SAMPLE is a passing descriptor.
mh_make_data() {
  local root=$1 sample=$2 count=$3 i name
  local -a odd=("plain" "two words" $'tab\there' "it's" 'say "yes"' $'line\nfeed' $'carriage\rreturn'
    'back\slash' ' lead and trail ' $'latin\xe9\xff' '*?[glob]' '$HOME `x`')
  mkdir -p "$root"
  for ((i = 0; i < count; i++)); do
    name=$(printf '%03d %s' "$i" "${odd[i % ${#odd[@]}]}")
    mkdir "$root/$name"
    case $((i % 3)) in
      0) cp "$sample" "$root/$name/VX_H308D2E1.txt" ;;
      1) printf 'x\n' >"$root/$name/VX_H308D2E1.txt" ;;
      2) ;;  # no descriptor: NAME_ERROR
    esac
  done
}

# mh_list DIR: the data sets' names, NUL-separated, in order.
mh_list() {
  find "$1" -mindepth 1 -maxdepth 1 -type d -print0 | LC_ALL=C sort -z
}

# mh_tsv_names LIST: the names of a NUL-separated list as the companion's TSV
# writes its first field, one a line.
mh_tsv_names() {
  sed -z 's/\\/\\\\/g; s/\t/\\t/g; s/\r/\\r/g; s/\n/\\n/g' "$1" | tr '\0' '\n'
}
