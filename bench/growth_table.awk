# Formats growth.tsv of bench/run.sh as a Markdown table. Fields: label, peak
# RSS KiB, median wall s, what the wall time is compared with, its median wall
# s, the target ratio ("-" for the last three: not compared). -v sample_rss
# (KiB), rss_target (%).

BEGIN {
  print "| Large passing descriptor | Peak RSS | sample run | change | target | Wall (median) | compared with | its wall | ratio | target |"
  print "|---|--:|--:|--:|--:|--:|---|--:|--:|--:|"
}

{
  other = other_wall = ratio = target = "-"
  if ($4 != "-") {
    other = $4
    other_wall = duration($5)
    ratio = sprintf("%.2fx", $3 / $5)
    target = "<= " $6 "x"
  }
  printf "| %s | %s KiB | %s KiB | %+.1f %% | <= %s %% | %s | %s | %s | %s | %s |\n",
    $1, grouped($2), grouped(sample_rss), ($2 - sample_rss) * 100 / sample_rss, rss_target,
    duration($3), other, other_wall, ratio, target
}
