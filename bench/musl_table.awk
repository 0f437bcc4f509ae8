# Formats musl.tsv of bench/run.sh as a Markdown table. Fields: label,
# instructions program/floor, peak RSS KiB program/floor, instructions of
# the floor with the fault set-up (fault_registration.c). -v target: the
# instruction ratio target; target_kib: the RSS target above the floor;
# empty: the instructions of musl's empty main.

BEGIN {
  print "| Outcome, musl | Instructions: program | floor | ratio | target | floor + fault set-up | its ratio | Peak RSS: program | floor | above floor | target |"
  print "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
}

{
  printf "| %s | %s | %s | %.2fx | <= %sx | %s | %.2fx | %s KiB | %s KiB | %+d KiB | <= %d KiB |\n",
    $1, grouped($2), grouped($3), $2 / $3, target, grouped($6), $6 / $3, grouped($4), grouped($5), $4 - $5, target_kib
}

END {
  printf "\nmusl's start-up alone (an empty main, static PIE): %s instructions. The floor + fault set-up column is the floor with the\n", grouped(empty)
  print "program's machine-fault set-up at start (bench/fault_registration.c: the fault signals unblocked, an alternate stack, a handler"
  print "for each), which every run of the program makes and the floor does not; its ratio is to the floor."
}
