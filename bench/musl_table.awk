# Formats musl.tsv of bench/run.sh as a Markdown table. Fields: label,
# instructions program/floor, peak RSS KiB program/floor. -v target: the
# instruction ratio target; target_kib: the RSS target above the floor;
# empty: the instructions of musl's empty main.

BEGIN {
  print "| Outcome, musl | Instructions: program | floor | ratio | target | Peak RSS: program | floor | above floor | target |"
  print "|---|--:|--:|--:|--:|--:|--:|--:|--:|"
}

{
  printf "| %s | %s | %s | %.2fx | <= %sx | %s KiB | %s KiB | %+d KiB | <= %d KiB |\n",
    $1, grouped($2), grouped($3), $2 / $3, target, grouped($4), grouped($5), $4 - $5, target_kib
}

END { printf "\nmusl's start-up alone (an empty main, static PIE): %s instructions.\n", grouped(empty) }
