#!/usr/bin/env bash
# Decoders and code page conversion against their peers, measured in the same
# run on the same 20 MB files; medians of several runs.
#   bench/decoders.sh [BIN_DIR]     (default build/native/bin)
# Base64 and KOI8-R: whole processes on both sides (read the file, decode,
# write to /dev/null): bench_decoders against `base64 -d -i` and `iconv`.
# Quoted-printable: one decode in memory on both sides: DecodeQuotedPrintable
# against Python's binascii.a2b_qp.
# Writes the figures to bench/results/decoders.md; fails if a target is missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/native/bin}
bin=$(cd "$bin" && pwd)
bench=$bin/bench_decoders
runs=${RUNS:-7}
[ -x "$bench" ] || { echo "no $bench (build the native preset first)"; exit 1; }
for tool in base64 iconv python3; do
  command -v $tool >/dev/null || { echo "peer $tool is missing"; exit 1; }
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
for kind in base64 koi8 qp; do "$bench" gen $kind "$work/$kind.txt"; done

# The results must agree before the times mean anything.
"$bench" run base64 "$work/base64.txt" | cmp -s - <(base64 -d -i "$work/base64.txt") \
  || { echo "DecodeBase64 and base64 -d disagree"; exit 1; }
"$bench" run qp "$work/qp.txt" > "$work/qp.out"
python3 - "$work/qp.txt" "$work/qp.out" <<'PY' || { echo "DecodeQuotedPrintable and a2b_qp disagree"; exit 1; }
import binascii, sys
ours = open(sys.argv[2], 'rb').read()
sys.exit(0 if ours == binascii.a2b_qp(open(sys.argv[1], 'rb').read()) else 1)
PY
rm -f "$work/qp.out"

now() { date +%s%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Seconds of one run of a command, output to /dev/null.
seconds() { local t0 t1; t0=$(now); "$@" >/dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f\n", (b - a) / 1e9}'; }

b64_ours=() b64_peer=() koi_ours=() koi_peer=()
for ((i = 0; i < runs; i++)); do   # interleaved, so drift hits both sides
  b64_ours+=("$(seconds "$bench" run base64 "$work/base64.txt")")
  b64_peer+=("$(seconds base64 -d -i "$work/base64.txt")")
  koi_ours+=("$(seconds "$bench" run koi8 "$work/koi8.txt")")
  koi_peer+=("$(seconds iconv -f KOI8-R -t CP1251 "$work/koi8.txt")")
done
b64_o=$(printf '%s\n' "${b64_ours[@]}" | median); b64_p=$(printf '%s\n' "${b64_peer[@]}" | median)
koi_o=$(printf '%s\n' "${koi_ours[@]}" | median); koi_p=$(printf '%s\n' "${koi_peer[@]}" | median)
qp_o=$("$bench" time qp "$work/qp.txt" "$runs")
qp_p=$(python3 - "$work/qp.txt" "$runs" <<'PY'
import binascii, sys, time
data = open(sys.argv[1], 'rb').read()
times = []
for _ in range(int(sys.argv[2])):
    t = time.perf_counter(); binascii.a2b_qp(data); times.append(time.perf_counter() - t)
print('%.6f' % sorted(times)[len(times) // 2])
PY
)
# In memory, for reference: the decoders alone.
b64_mem=$("$bench" time base64 "$work/base64.txt" "$runs")
koi_mem=$("$bench" time koi8 "$work/koi8.txt" "$runs")

mb() { awk -v n="$(stat -c %s "$1")" -v t="$2" 'BEGIN {printf "%.0f", n / 1048576 / t}'; }
ratio() { awk -v o="$1" -v p="$2" 'BEGIN {printf "%.2f", p / o}'; }
status=0
for pair in "$b64_o $b64_p" "$koi_o $koi_p" "$qp_o $qp_p"; do
  set -- $pair
  awk -v r="$(ratio "$1" "$2")" 'BEGIN {exit !(r >= 1.0)}' || status=1
done
line() {  # name ours peer peer-name file
  local r; r=$(ratio "$2" "$3")
  printf '| %s | %s s (%s MB/s) | %s: %s s (%s MB/s) | %s× |\n' "$1" "$2" "$(mb "$5" "$2")" "$4" "$3" "$(mb "$5" "$3")" "$r"
}
table=$(
  echo "| what (20 MB) | ours | peer | ratio |"
  echo "|---|---|---|---|"
  line "DecodeBase64, 76-column lines, whole process" "$b64_o" "$b64_p" "base64 -d -i" "$work/base64.txt"
  line "ConvertCharSet KOI8-R → 1251, whole process" "$koi_o" "$koi_p" "iconv -f KOI8-R -t CP1251" "$work/koi8.txt"
  line "DecodeQuotedPrintable, Cyrillic as =XX, in memory" "$qp_o" "$qp_p" "binascii.a2b_qp" "$work/qp.txt"
)
echo "$table"
echo "in memory alone: DecodeBase64 $b64_mem s ($(mb "$work/base64.txt" "$b64_mem") MB/s), ConvertCharSet $koi_mem s ($(mb "$work/koi8.txt" "$koi_mem") MB/s)"

mkdir -p "$root/bench/results"
{
  echo "# Decoders and code pages"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) × $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr);"
  echo "medians of $runs runs, ratio = peer time / our time (≥ 1.0 means at least as fast as the peer)."
  echo "Peers: $(base64 --version | head -1), $(iconv --version | head -1), $(python3 --version)."
  echo
  echo "$table"
  echo
  echo "In memory alone: DecodeBase64 $b64_mem s ($(mb "$work/base64.txt" "$b64_mem") MB/s), ConvertCharSet $koi_mem s ($(mb "$work/koi8.txt" "$koi_mem") MB/s)."
  echo
  echo "Whole process: read the file, decode, write to /dev/null, on both sides. The quoted-printable text is"
  echo "Windows-1251 prose with every letter as \"=XX\" and soft line breaks at 76 columns."
} > "$root/bench/results/decoders.md"
[ $status = 0 ] || echo "a target (1.0×) was missed"
exit $status
