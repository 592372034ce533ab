#!/usr/bin/env bash
# zyengine verify of a large journal backup beside cp of its archive files, as a table
# in the manner of bench/table.sh (and in its Release build folder, with its journals):
#
#   bash bench/verify_bench.sh [BUILD_DIR] [OPS] [VOLUME_BYTES] [RUNS]
#
# BUILD_DIR is table.sh's Release build (default build-release), OPS the journal's
# operations (default 5,000,000: the journal table.sh keeps in BUILD_DIR/bench-data/ops-OPS,
# made here the same way when it is not there yet), VOLUME_BYTES the largest archive
# file (default 64 MiB: 9 files at 5 M operations), RUNS the samples of each side
# (default 3), ours and the reference alternately, medians taken. Two rows:
#   verify --backup FIRST                 the module restores the journal from every
#                                         volume (each block checked) into the scratch
#                                         folder and analyses it
#   verify --backup FIRST --database DB   the same against a scratch copy of the empty
#                                         database the journal was written from, then
#                                         its replay into that copy and SQLite's
#                                         integrity check of it
# The reference of both is cp of the archive files. Before each sample, ours and the
# reference alike, what earlier samples wrote is deleted and the file system synced, and
# the archive files are read into the page cache. The scratch folders of verify are made
# on the same file system as the copies (TMPDIR). Every sample is kept in
# BUILD_DIR/bench-data/verify-last-run.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-release}
ops=${2:-5000000}
volume_bytes=${3:-67108864}
runs=${4:-3}
for n in "$ops" "$volume_bytes" "$runs"; do
    case "$n" in ''|*[!0-9]*|0) echo "verify_bench.sh: OPS, VOLUME_BYTES and RUNS are counts" >&2; exit 2 ;; esac
done
data=$build/bench-data
mkdir -p "$data"
data=$(cd "$data" && pwd)
log=$data/verify-last-run.log
: >"$log"
say() { echo "$*" >&2; echo "$*" >>"$log"; }

say "building $build (Release) ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZY_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target zyengine >"$data/verify-build.log" 2>&1 || { cat "$data/verify-build.log" >&2; exit 1; }
zy=$(cd "$build/bin" && pwd)/zyengine

# The journal, as table.sh makes it (and keeps it, under the same name).
d=$data/ops-$ops
if [ ! -f "$d/made" ]; then
    rm -rf "$d"
    mkdir -p "$d"
    say "making the journal of $ops operations in $d ..."
    "$zy" new "$d/src" --structure "$root/examples/demo.structure" --baseid 0x5EEDBA5E >/dev/null
    "$zy" copy "$d/src" "$d/empty" >/dev/null
    "$zy" run "$d/src" --ops "$ops" --seed 1 --processes 3 --txn-percent 30 >/dev/null
    touch "$d/made"
fi
backup=$data/verify-backup-$ops
rm -rf "$backup"
mkdir -p "$backup"
"$zy" backup-journal "$d/src" "$backup/b.zyib" --volume-size "$volume_bytes" >/dev/null
files=$(ls "$backup"/b*.zyib | sort -V)
count=$(wc -w <<<"$files")
bytes=0
for f in $files; do bytes=$(( bytes + $(stat -c %s "$f") )); done
scratch=$data/verify-scratch
mkdir -p "$scratch"

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
median() { tr ' ' '\n' <<<"$*" | grep . | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
settle() { rm -rf "$scratch/cp" "$scratch/tmp"; sync; cat $files >/dev/null; }

# One sample of verify with the extra arguments: its seconds, after checking that it
# found the backup whole (any other status would make its time no figure at all).
verify_once() {
    settle
    mkdir -p "$scratch/tmp"
    local t0 t1 out status=0
    t0=$(now)
    out=$(TMPDIR=$scratch/tmp "$zy" verify --backup "$backup/b.zyib" "$@" 2>>"$log") || status=$?
    t1=$(now)
    say "    ours: $(elapsed "$t0" "$t1") s: $out"
    [ "$status" = 0 ] || { say "verify exited $status"; exit 1; }
    [ -z "$(ls -A "$scratch/tmp")" ] || { say "verify left its scratch folder"; exit 1; }
    elapsed "$t0" "$t1"
}
cp_once() {
    settle
    mkdir -p "$scratch/cp"
    local t0 t1
    t0=$(now); cp $files "$scratch/cp/"; t1=$(now)
    say "    ref:  $(elapsed "$t0" "$t1") s"
    elapsed "$t0" "$t1"
}

rows=()
row() {   # label, then verify's extra arguments
    local label=$1; shift
    local ours="" ref="" i
    say "$label"
    for i in $(seq 1 "$runs"); do
        ours="$ours $(verify_once "$@")"
        ref="$ref $(cp_once)"
    done
    local o r
    o=$(median $ours); r=$(median $ref)
    rows+=("$label|$(awk -v b="$bytes" -v s="$o" 'BEGIN { printf "%.3g MB/s (%.3g s)", b / s / 1e6, s }')|cp of the archive files: $(awk -v b="$bytes" -v s="$r" 'BEGIN { printf "%.3g MB/s (%.3g s)", b / s / 1e6, s }')|$(awk -v a="$o" -v b="$r" 'BEGIN { printf "%.3g x", b / a }')")
}
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.0f MB", b / 1e6 }')
row "zyengine verify of a $count-volume $mb backup ($ops operations)"
row "zyengine verify of the same backup --database (the replay of $ops operations into a scratch copy, then SQLite's integrity check)" --database "$d/empty"
rm -rf "$scratch" "$backup"

{
    echo
    echo "Medians of $runs, ours and cp alternately, hot cache; samples in $log."
    echo
    echo "| Work | Ours | Reference in the same run | Ratio (our speed / cp's) |"
    echo "|---|---|---|---|"
    for t in "${rows[@]}"; do echo "| ${t//|/ | } |"; done
} | tee -a "$log"
