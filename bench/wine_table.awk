# Formats wine.tsv of bench/run.sh as a Markdown table. Fields: label, the
# program's median wall s ("-": not timed) and peak RSS KiB, what it is
# compared with, its wall s and peak RSS KiB, and which figure has the target
# ("time" or "rss"). -v time_target (x), rss_target (MiB).

BEGIN {
  print "| Windows program under Wine | Wall (median) | Peak RSS | compared with | its wall | its peak RSS | ratio / above | target |"
  print "|---|--:|--:|---|--:|--:|--:|--:|"
}

function wall(s) { return s == "-" ? "-" : duration(s) }

{
  if ($7 == "time") {
    judged = sprintf("%.2fx", $2 / $5)
    target = "<= " time_target "x"
  } else {
    judged = sprintf("%+.2f MiB", ($3 - $6) / 1024)
    target = "<= " rss_target " MiB"
  }
  printf "| %s | %s | %s KiB | %s | %s | %s KiB | %s | %s |\n", $1, wall($2), grouped($3), $4,
    wall($5), grouped($6), judged, target
}
