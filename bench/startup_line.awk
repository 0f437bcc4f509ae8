# Formats startup.tsv of bench/run.sh, the empty main, as one line under the
# outcome table. Fields: instructions, peak RSS KiB, median wall s, and the
# instructions unhardened ("-": not measured).

{
  printf "\nThe C library's start-up and exit alone (an empty `main`, built and linked the same way): %s instructions, %s KiB peak RSS, %.3f ms.\n",
    grouped($1), grouped($2), $3 * 1000
}
