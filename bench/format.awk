# Number formatting shared by bench/outcome_table.awk and bench/growth_table.awk.

# grouped(1768315) is "1,768,315".
function grouped(n,    s) {
  s = sprintf("%d", n)
  while (s ~ /[0-9][0-9][0-9][0-9]/)
    sub(/[0-9][0-9][0-9]($|,)/, ",&", s)
  return s
}

# duration(0.0021) is "2.1 ms", duration(3.456) is "3.46 s".
function duration(seconds) {
  if (seconds < 1)
    return sprintf("%.1f ms", seconds * 1000)
  return sprintf("%.2f s", seconds)
}
