#!/bin/sh
# The documents' recipes as a user copies them: each block of lines indented
# by four blanks that follows a line "<!-- recipe: NAME -->" in README.md or
# doc/*.md, its indent taken off; the block ends at the first line that is not
# so indented. Every test that runs or compares a recipe reads it here.
# Usage: recipe.sh SOURCE_DIR NAME   the recipe NAME, nothing when there is none
#        recipe.sh SOURCE_DIR        the recipes' names, one a line, each as
#                                    often as the documents hold it
set -eu
source_dir=$1
wanted=${2-}
awk -v wanted="$wanted" -v list="$([ $# -ge 2 ] && echo 0 || echo 1)" '
  FNR == 1 { on = 0 }
  /^<!-- recipe: .* -->$/ {
    name = substr($0, 14, length($0) - 17)
    on = 1
    if (list) print name
    next
  }
  on && /^    / { if (!list && name == wanted) print substr($0, 5); next }
  { on = 0 }' "$source_dir/README.md" "$source_dir"/doc/*.md
