# Shared by the benchmark scripts (source it). Runs are timed by
# scripts/lib/cpu-time; a timing file holds one "CPU WALL" line per run.

bench_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The programs the benchmarks compare with (group bench of packages.txt).
"$bench_lib/../setup" bench

# measure FILE CMD [ARG...]: runs CMD once (its output and status ignored)
# and appends its times to FILE.
measure() {
  local file="$1"
  shift
  "$bench_lib/cpu-time" "$@" >>"$file" || true
}

# median_of FILE COLUMN: the median of column 1 (processor time) or 2 (wall).
median_of() {
  awk -v c="$2" '{ print $c }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# ratio_of A B: A / B with two decimals.
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# exceeds RATIO LIMIT: true when RATIO > LIMIT.
exceeds() { awk -v r="$1" -v l="$2" 'BEGIN { exit !(r > l) }'; }

# bench_result NAME PEER RATIO TARGET: prints the result line that
# scripts/bench-all gathers into its table ("bench-result|name|peer|ratio|
# target|holds") and returns non-zero when RATIO exceeds TARGET.
bench_result() {
  local holds=yes
  exceeds "$3" "$4" && holds=no
  printf 'bench-result|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$holds"
  [[ $holds == yes ]]
}

# load_line: the machine's load beside the numbers (a busy machine inflates
# processor time too, far less than wall time).
load_line() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"; }
