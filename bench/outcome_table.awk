# Formats outcomes.tsv of bench/run.sh as a Markdown table. Fields: label,
# instruction target (x floor), instructions program/floor, peak RSS KiB
# program/floor, median wall s program/floor. -v target_kib: the RSS target.

function ms(seconds) { return sprintf("%.3f ms", seconds * 1000) }

BEGIN {
  print "| Outcome | Instructions: program | floor | ratio | target | Peak RSS: program | floor | above floor | target | Wall (median): program | floor | ratio |"
  print "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
}

{
  printf "| %s | %s | %s | %.2fx | <= %sx | %s KiB | %s KiB | %+d KiB | <= %d KiB | %s | %s | %.2fx |\n",
    $1, grouped($3), grouped($4), $3 / $4, $2,
    grouped($5), grouped($6), $5 - $6, target_kib,
    ms($7), ms($8), $7 / $8
}
