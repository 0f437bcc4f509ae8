# Formats hardening.tsv of bench/run.sh as a Markdown table: what the
# hardening costs per run. Fields: label, instructions of the program
# hardened/unhardened, of the floor hardened/unhardened.

function cost(hardened, plain,    d) {
  d = hardened - plain
  return sprintf("%s%s (%+.1f %%)", d >= 0 ? "+" : "", grouped(d), d * 100 / plain)
}

BEGIN {
  print "| Hardening cost, instructions | program: hardened | unhardened | cost | floor: hardened | unhardened | cost |"
  print "|---|--:|--:|--:|--:|--:|--:|"
}

{
  printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, grouped($2), grouped($3), cost($2, $3),
    grouped($4), grouped($5), cost($4, $5)
}
