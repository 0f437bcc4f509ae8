# Formats growth.tsv of bench/run.sh as a Markdown table. Fields: label, peak
# RSS KiB, median wall s, median wall s of wc -l on the same file ("-": not
# compared). -v sample_rss (KiB), rss_target (%), time_target (x wc -l).

BEGIN {
  print "| Large passing descriptor | Peak RSS | sample run | change | target | Wall (median) | `wc -l` same file | ratio | target |"
  print "|---|--:|--:|--:|--:|--:|--:|--:|--:|"
}

{
  wc = ratio = target = "-"
  if ($4 != "-") {
    wc = duration($4)
    ratio = sprintf("%.1fx", $3 / $4)
    target = "<= " time_target "x"
  }
  printf "| %s | %s KiB | %s KiB | %+.1f %% | <= %s %% | %s | %s | %s | %s |\n",
    $1, grouped($2), grouped(sample_rss), ($2 - sample_rss) * 100 / sample_rss, rss_target,
    duration($3), wc, ratio, target
}
