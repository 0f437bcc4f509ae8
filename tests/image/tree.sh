# Sourced by the image tests: tree_make DIR COUNT makes DIR/tree with COUNT
# data sets of mixed outcomes, as bench/batch.sh makes its tree (directory i
# passes, is rejected, has no descriptor or holds a bad format code, by
# i mod 4), then a few whose names are odd (a space, a newline, a leading
# dash, bytes that are not UTF-8), and DIR/list, every name NUL-separated.
tree_make() {
  local dir=$1 count=$2 i name names=()
  mkdir -p "$dir/tree"
  for ((i = 0; i < count; i++)); do
    printf -v name '%s/tree/d%05d' "$dir" "$i"
    names+=("$name")
  done
  # One mkdir for them all: a process per directory would take most of the test's time.
  [ $count -eq 0 ] || mkdir "${names[@]}"
  for ((i = 0; i < count; i++)); do
    name=${names[i]}
    case $((i % 4)) in
      0) printf '\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nd%05d.dat\n\\\\FINEND\n' "$i" >"$name/VX_H308D2E1.txt" ;;
      1) printf 'x\n' >"$name/VX_H308D2E1.txt" ;;
      2) ;;
      3) printf '\\\\MOLVAN-PESKET\n\\\\FORMAT\nx\n' >"$name/VX_H308D2E1.txt" ;;
    esac
  done
  for name in 'a space' $'new\nline' '-q' $'caf\xe9 \xff'; do
    mkdir "$dir/tree/$name"
    printf '\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nodd.dat\n\\\\FINEND\n' >"$dir/tree/$name/VX_H308D2E1.txt"
  done
  (cd "$dir" && find tree -mindepth 1 -maxdepth 1 -print0 | LC_ALL=C sort -z) >"$dir/list"
}

# merge_shards FILE...: the shards' records back in the order of the list,
# a record of each in turn (as the companion's manual page says).
merge_shards() { paste -d '\n' "$@" | sed '/^$/d'; }
