#!/usr/bin/env bash
# The restore's speed beside what the machine does plainly, as one table.
#
#   bash bench/table.sh                 every row at its own size (half an hour to an hour)
#   bash bench/table.sh --quick         every row at 100,000 operations (a minute or two)
#   bash bench/table.sh --size 1000000 --rows integrate,analyse --runs 5
#
# Options:
#   --rows LIST   rows to run, of: integrate analyse memory export restore backup run
#                 (default all)
#   --size N      every row at N operations instead of its own size
#   --volume-size N
#                 archive files of at most N bytes in the backup rows (default
#                 67108864, 64 MiB: 2 files at 1 M operations, 9 at 5 M)
#   --quick       the same as --size 100000
#   --runs R      measurements of each side per row, median taken (default 3)
#   --data DIR    where the journals are kept between runs (default build-release/bench-data)
#   --fresh       make the journals again
#   --build DIR   the Release build (default build-release)
#
# It builds the project in Release (its own build folder), makes each journal once with
# `zyengine run --processes 3 --txn-percent 30` on the demo structure (a database and
# an empty copy of it taken before the run) and keeps them, then runs each row: our
# figure and its reference alternately, on the same files, hot cache, and prints the
# medians and their ratio. The integration, restoration and backup rows run at 1 M and
# 5 M operations: the backup is made again each run by the engine just built, and
# spoilt once more for the damaged row (one data sector of every block). Before each of their samples, ours and
# the reference alike, what earlier samples wrote is deleted and the file system
# synced, so that neither side pays for the other's write-back or deletions, and the
# input files are read into the page cache.
#
# Our figures for integration, analysis, analysis memory, export and restoration come
# from bench/table_driver.cpp: the real module linked from its object files, in one
# process with the engine's own host session over a copy of the database, the module
# initialised through ZyPack and its window built on the headless screen, its commands
# called as the event loop calls them and its dialogs answered by an operator script
# (its header says what each one times). `zyengine backup-journal` and `zyengine run`
# are timed as whole commands, and so is `zyengine restore --journal --all`, the
# integration as a user runs it (on a copy of the empty database and of the journal,
# its result compared with the source's data file). The references:
#   integration, run   SQLite replaying the journal's own record operations (tables,
#                      record numbers, images, in journal order, those of transactions
#                      that do not stay left out) into an empty table of the engine's
#                      records schema, reading the journal inside the timed part: at
#                      the engine's own settings (2 KiB pages, WAL, synchronous FULL,
#                      256 MiB of cache, a commit every four million rows or five seconds,
#                      the engine's own constants) and at SQLite's
#                      fastest (one transaction, 1 GiB of cache, no journal,
#                      synchronous OFF, temporary store in memory); the goals are
#                      0.8 x the first and 0.5 x the second. Every result, ours and
#                      SQLite's, must equal the source's data
#   analysis           the journal's record headers walked through a 1 MiB buffer
#   memory             10 bytes per entry of the index (the goal allows 32 MiB more)
#   export             fprintf of the same lines' fields, gathered beforehand
#   restoration        cp of the archive files (the same damaged ones for the
#                      damaged row), then sync of the copies: the restoration puts
#                      the journal on the device before it gives it its header (so
#                      that a power cut never leaves a file that passes for a whole
#                      journal), and the reference makes its copies as durable; ours
#                      is the module's RestoreJournal with a next-volume dialog per
#                      archive file, as an operator meets it
#   backup-journal     cp of the journal, then sync of the copy (both commands timed,
#                      as the whole backup-journal command is: each side ends with its
#                      files on the device)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

rows="integrate,analyse,memory,export,restore,backup,run"
size=""
runs=3
build=build-release
data=""
fresh=0
volume_bytes=67108864
while [ $# -gt 0 ]; do
    case "$1" in
    --rows) rows=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --quick) size=100000; shift ;;
    --runs) runs=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --volume-size) volume_bytes=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "table.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
case "$runs" in ''|*[!0-9]*|0) echo "table.sh: --runs needs a count" >&2; exit 2 ;; esac
case "$size" in *[!0-9]*) echo "table.sh: --size needs a count" >&2; exit 2 ;; esac
case "$volume_bytes" in ''|*[!0-9]*) echo "table.sh: --volume-size needs a count of bytes" >&2; exit 2 ;; esac
data=${data:-$build/bench-data}
mkdir -p "$data"
data=$(cd "$data" && pwd)
scratch=$data/scratch
mkdir -p "$scratch"
log=$data/last-run.log
: >"$log"

say() { echo "$*" >&2; echo "$*" >>"$log"; }

# ---- Release build -------------------------------------------------------------------
say "building $build (Release) ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZY_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target zyengine table_driver >"$data/build.log" 2>&1 ||
    { cat "$data/build.log" >&2; exit 1; }
bin=$(cd "$build/bin" && pwd)
zy=$bin/zyengine
driver=$bin/table_driver

# ---- Journals, made once -------------------------------------------------------------
# ops-N/src (the database after the run, with its journal) and ops-N/empty (its copy
# before the run); ops-N/backup (the journal in archive files of at most --volume-size
# bytes) and ops-N/damaged (the same files, one sector of every block spoilt) are made
# again by every run, in the archive format of the engine just built.
journal_for() { echo "$data/ops-$1/src/src.journal"; }
archives_in() { ls "$1"/b*.zyib | sort -V | paste -sd, -; }
# Each journal is made at most once a run: with --fresh, by the first row that needs it
# (making it again for a later row would throw away the backups made from it).
declare -A journal_made
make_journal() {
    local n=$1 d=$data/ops-$1
    [ -n "${journal_made[$n]:-}" ] && return
    journal_made[$n]=1
    if [ "$fresh" = 0 ] && [ -f "$d/made" ]; then return; fi
    rm -rf "$d"
    mkdir -p "$d"
    say "making the journal of $n operations in $d ..."
    "$zy" new "$d/src" --structure "$root/examples/demo.structure" --baseid 0x5EEDBA5E >/dev/null
    "$zy" copy "$d/src" "$d/empty" >/dev/null
    "$zy" run "$d/src" --ops "$n" --seed 1 --processes 3 --txn-percent 30 >/dev/null
    touch "$d/made"
}
declare -A backup_made
make_backup() {
    local d=$data/ops-$1
    [ -n "${backup_made[$1]:-}" ] && return
    rm -rf "$d/backup" "$d/damaged"
    mkdir -p "$d/backup"
    "$zy" backup-journal "$d/src" "$d/backup/b.zyib" --volume-size "$volume_bytes" >/dev/null
    "$driver" damage --archives "$(archives_in "$d/backup")" --out "$d/damaged" >/dev/null
    backup_made[$1]=1
}

# ---- Measuring ------------------------------------------------------------------------
now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
median() { tr ' ' '\n' <<<"$*" | grep . | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
warm() { cat "$@" >/dev/null 2>&1 || true; }
# Before a sample of a row that writes files: the folders the samples write go (ours
# and the reference's alike) and the file system is synced, so that the sample pays
# neither for write-back nor for deletions of earlier ones.
settle() { rm -rf "$@"; sync; }

# The samples of the last row: seconds of each side, our whole lines, the last lines.
ours_s=(); ref_s=(); ours_lines=(); last_ours=""; last_ref=""; note=""
# Runs "ours" and "ref" (shell functions that print key=value lines) alternately; ref
# may be empty.
alternate() {
    local ours=$1 ref=$2 i out
    ours_s=(); ref_s=(); ours_lines=()
    for i in $(seq 1 "$runs"); do
        # A side that failed stops the table: its time would pass for a figure.
        out=$($ours "$i") || { say "  ours $i failed: $out"; exit 1; }
        say "  ours $i: $out"; ours_s+=("$(field seconds "$out")"); last_ours=$out
        ours_lines+=("$out")
        if [ -n "$ref" ]; then
            out=$($ref "$i") || { say "  ref  $i failed: $out"; exit 1; }
            say "  ref  $i: $out"; ref_s+=("$(field seconds "$out")"); last_ref=$out
        fi
    done
}

# Table rows, kept for the end: work|ours|reference|ratio|goal|met
table=()
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.6g", (s > 0) ? n / s : 0 }'; }
human() {   # a rate and its unit
    awk -v r="$1" -v u="$2" 'BEGIN {
        if (r >= 1e9) printf "%.3g G%s", r / 1e9, u; else if (r >= 1e6) printf "%.3g M%s", r / 1e6, u;
        else if (r >= 1e3) printf "%.3g k%s", r / 1e3, u; else printf "%.3g%s", r, u }'
}
count() { awk -v n="$1" 'BEGIN { if (n >= 1e6) printf "%.3g M", n / 1e6; else if (n >= 1e3) printf "%.3g k", n / 1e3; else printf "%d", n }'; }
secs() { awk -v s="$1" 'BEGIN { printf "%.3g s", s }'; }
add_rate_row() {   # work, items, unit, ours seconds, ref items, ref seconds, ref label, goal
    local work=$1 n=$2 unit=$3 os=$4 rn=$5 rs=$6 rlabel=$7 goal=$8 our ref ratio met
    our=$(rate "$n" "$os"); ref=$(rate "$rn" "$rs")
    ratio=$(awk -v a="$our" -v b="$ref" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
    met=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r >= g) ? "yes" : "no" }')
    table+=("$work|$(human "$our" "$unit") ($(secs "$os"))|$rlabel: $(human "$ref" "$unit") ($(secs "$rs"))|${ratio} x|>= $goal x|$met$note")
    note=""
}

row_size() { echo "${size:-$1}"; }

# ---- Rows ----------------------------------------------------------------------------
# The replay's two references, and the row of an integration or a run beside them:
# ours (the whole command), an optional second figure of ours (in process), and SQLite
# replaying the same journal at the engine's settings and at its fastest.
ref_engine() { "$driver" sqlite-replay --journal "$1" --settings engine --work "$scratch/replay" --source "$2"; }
ref_fastest() { "$driver" sqlite-replay --journal "$1" --settings fastest --work "$scratch/replay" --source "$2"; }
# Runs ours, the second figure (or nothing), and both references alternately; each
# sample must have come out equal to the source (same=yes, where it says).
engine_s=(); fastest_s=(); second_s=()
alternate_replay() {   # ours, second or "", journal, source data file
    local ours=$1 second=$2 j=$3 src=$4 i out
    ours_s=(); second_s=(); engine_s=(); fastest_s=()
    check() { [ "$(field same "$1")" = no ] && note=" ($2 differs from the source: $(field why "$1"))"; return 0; }
    for i in $(seq 1 "$runs"); do
        out=$($ours "$i") || { say "  ours $i failed: $out"; exit 1; }
        say "  ours $i: $out"; ours_s+=("$(field seconds "$out")"); check "$out" "our result"
        if [ -n "$second" ]; then
            out=$($second "$i") || { say "  in process $i failed: $out"; exit 1; }
            say "  in process $i: $out"; second_s+=("$(field seconds "$out")"); check "$out" "the in-process result"
        fi
        out=$(ref_engine "$j" "$src") || { say "  engine settings $i failed: $out"; exit 1; }
        say "  SQLite, engine settings $i: $out"; engine_s+=("$(field seconds "$out")"); check "$out" "SQLite's replay"
        out=$(ref_fastest "$j" "$src") || { say "  fastest $i failed: $out"; exit 1; }
        say "  SQLite, fastest $i: $out"; fastest_s+=("$(field seconds "$out")"); check "$out" "SQLite's replay"
    done
}
ratio_of() { awk -v r="$1" -v o="$2" 'BEGIN { printf "%.2f", (o > 0) ? r / o : 0 }'; }
add_replay_row() {   # work, operations, label of ours, label of the second figure or ""
    local work=$1 n=$2 olabel=$3 slabel=$4
    local os es fs ss="" our sec="" ratios met
    os=$(median "${ours_s[@]}"); es=$(median "${engine_s[@]}"); fs=$(median "${fastest_s[@]}")
    our="$olabel: $(human "$(rate "$n" "$os")" " ops/s") ($(secs "$os"))"
    ratios="$(ratio_of "$es" "$os") x / $(ratio_of "$fs" "$os") x"
    if [ -n "$slabel" ]; then
        ss=$(median "${second_s[@]}")
        our="$our; $slabel: $(human "$(rate "$n" "$ss")" " ops/s") ($(secs "$ss"))"
        ratios="$ratios ($slabel $(ratio_of "$es" "$ss") x / $(ratio_of "$fs" "$ss") x)"
    fi
    met=$(awk -v e="$(ratio_of "$es" "$os")" -v f="$(ratio_of "$fs" "$os")" 'BEGIN { print (e >= 0.8 && f >= 0.5) ? "yes" : "no" }')
    table+=("$work|$our|SQLite replaying the journal, engine's settings: $(human "$(rate "$n" "$es")" " ops/s") ($(secs "$es")); at its fastest: $(human "$(rate "$n" "$fs")" " ops/s") ($(secs "$fs"))|$ratios|>= 0.8 x / >= 0.5 x|$met$note")
    note=""
}

# ---- Rows ----------------------------------------------------------------------------
integrate_at() {
    local n=$1; make_journal "$n"
    local j; j=$(journal_for "$n")
    local src=$data/ops-$n/src/src.data
    say "integration, $n operations"
    warm "$j"
    # As a user runs it: a copy of the empty database and of the journal (made before
    # the clock starts), then the whole command, analysis and finish included.
    ours() {
        settle "$scratch/restore" "$scratch/integrate"; mkdir -p "$scratch/restore"
        "$zy" copy "$data/ops-$n/empty" "$scratch/restore/db" >/dev/null || return 1
        cp "$j" "$scratch/restore/src.journal"
        local t0 t1; t0=$(now)
        "$zy" restore "$scratch/restore/db" --journal "$scratch/restore/src.journal" --all >/dev/null || return 1
        t1=$(now)
        echo "seconds=$(elapsed "$t0" "$t1") $("$driver" compare --a "$scratch/restore/db/db.data" --b "$src")"
    }
    inprocess() {
        settle "$scratch/restore" "$scratch/integrate"
        "$driver" integrate --db "$data/ops-$n/empty" --journal "$j" --work "$scratch/integrate" --source "$src"
    }
    alternate_replay ours inprocess "$j" "$src"
    add_replay_row "integration of $(count "$n") operations (zyengine restore --journal --all)" "$n" "restore" "in process"
    rm -rf "$scratch/restore" "$scratch/integrate" "$scratch/replay"
}
row_integrate() {
    local sizes="1000000 5000000"; [ -n "$size" ] && sizes=$size
    for n in $sizes; do integrate_at "$n"; done
}

declare -A peaks entries_at
analyse_at() {
    local n=$1 with_ref=$2; make_journal "$n"
    local j; j=$(journal_for "$n")
    say "analysis, $n operations"
    warm "$j"
    ours() { "$driver" analyse --db "$data/ops-$n/empty" --journal "$j" --work "$scratch/analyse"; }
    ref() { "$driver" walk --journal "$j"; }
    if [ "$with_ref" = 1 ]; then alternate ours ref; else alternate ours ""; fi
    # The peaks of the same runs, one process each.
    local p="" l
    for l in "${ours_lines[@]}"; do p="$p $(field peak "$l")"; done
    peaks[$n]=$(printf %.0f "$(median $p)")
    entries_at[$n]=$(field entries "$last_ours")
    if [ "$with_ref" = 1 ]; then
        add_rate_row "analysis, $(count "$n") operations ($(field records "$last_ours") records)" \
            "$(field records "$last_ours")" " records/s" "$(median "${ours_s[@]}")" \
            "$(field records "$last_ref")" "$(median "${ref_s[@]}")" "1 MiB-buffered header walk" 0.5
    fi
}
row_analyse() {
    local sizes="1000000 5000000"; [ -n "$size" ] && sizes=$size
    for n in $sizes; do analyse_at "$n" 1; done
}
row_memory() {
    local n; n=$(row_size 5000000)
    [ -n "${peaks[$n]:-}" ] || analyse_at "$n" 0
    local e=${entries_at[$n]} pk=${peaks[$n]}
    local bound=$(( 10 * e )) goal=$(( 10 * e + 32 * 1048576 ))
    local met; met=$([ "$pk" -le "$goal" ] && echo yes || echo no)
    table+=("analysis peak memory, $(count "$n") operations ($(count "$e") entries)|$(awk -v b="$pk" 'BEGIN { printf "%.1f MB", b / 1e6 }')|10 B x entries: $(awk -v b="$bound" 'BEGIN { printf "%.1f MB", b / 1e6 }')|$(awk -v a="$pk" -v b="$bound" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }') x|<= 10 B per entry + 32 MiB ($(awk -v g="$goal" 'BEGIN { printf "%.1f MB", g / 1e6 }'))|$met")
}
row_export() {
    local n; n=$(row_size 5000000); make_journal "$n"
    local j; j=$(journal_for "$n")
    say "export of the list, $n operations"
    warm "$j"
    ours() { "$driver" export --db "$data/ops-$n/empty" --journal "$j" --work "$scratch/export" --out "$scratch/ours.txt"; }
    ref() { "$driver" fprintf --db "$data/ops-$n/empty" --journal "$j" --work "$scratch/export" --out "$scratch/ref.txt"; }
    alternate ours ref
    cmp -s "$scratch/ours.txt" "$scratch/ref.txt" || note=" (the two files differ!)"
    local lines; lines=$(field lines "$last_ours")
    add_rate_row "export of the list, $(count "$lines") lines" "$lines" " lines/s" "$(median "${ours_s[@]}")" \
        "$(field lines "$last_ref")" "$(median "${ref_s[@]}")" "fprintf of the same fields" 0.5
    rm -f "$scratch/ours.txt" "$scratch/ref.txt"
}
restore_at() {   # size, clean|damaged
    local n=$1 kind=$2; make_journal "$n"; make_backup "$n"
    local from=$data/ops-$n/backup
    [ "$kind" = damaged ] && from=$data/ops-$n/damaged
    local list; list=$(archives_in "$from")
    local files; files=$(tr ',' ' ' <<<"$list")
    local count; count=$(wc -w <<<"$files")
    local bytes=0 f
    for f in $files; do bytes=$(( bytes + $(stat -c %s "$f") )); done
    say "restoration of a $count-volume backup, $n operations, $kind"
    local journal; journal=$(journal_for "$n")
    ours() {
        settle "$scratch/restore" "$scratch/cp"; warm $files
        local out; out=$("$driver" restore --db "$data/ops-$n/empty" --archives "$list" --work "$scratch/restore")
        # Single bad sectors are rebuilt: the journal comes out whole either way. The
        # working file's name may hold spaces: it is the last field.
        local same=yes
        cmp -s "$(sed 's/.*workfile=//' <<<"$out")" "$journal" || same=no
        echo "same=$same $out"
    }
    ref() {
        settle "$scratch/restore" "$scratch/cp"; warm $files
        mkdir -p "$scratch/cp"
        local t0 t1; t0=$(now); cp $files "$scratch/cp/" && sync "$scratch"/cp/*; t1=$(now)
        echo "seconds=$(elapsed "$t0" "$t1") bytes=$bytes"
    }
    alternate ours ref
    local l
    for l in "${ours_lines[@]}"; do [ "$(field same "$l")" = yes ] || note=" (the restored journal differs!)"; done
    local what="restoration of a $count-volume $(awk -v b="$bytes" 'BEGIN { printf "%.0f MB", b / 1e6 }') backup ($(count "$n") operations)"
    [ "$kind" = damaged ] && what="$what, one bad sector per block"
    add_rate_row "$what" "$bytes" "B/s" "$(median "${ours_s[@]}")" "$bytes" "$(median "${ref_s[@]}")" \
        "cp of the archive files + fsync" 0.8
    rm -rf "$scratch/restore" "$scratch/cp"
}
row_restore() {
    local sizes="1000000 5000000"; [ -n "$size" ] && sizes=$size
    for n in $sizes; do restore_at "$n" clean; restore_at "$n" damaged; done
}
backup_at() {
    local n=$1; make_journal "$n"
    local j; j=$(journal_for "$n")
    local bytes; bytes=$(stat -c %s "$j")
    say "zyengine backup-journal, $n operations"
    ours() {
        settle "$scratch/backup"; warm "$j"; mkdir -p "$scratch/backup"
        local t0 t1; t0=$(now)
        "$zy" backup-journal "$data/ops-$n/src" "$scratch/backup/b.zyib" --volume-size "$volume_bytes" >/dev/null
        t1=$(now)
        echo "seconds=$(elapsed "$t0" "$t1") bytes=$bytes files=$(ls "$scratch/backup" | wc -l)"
    }
    ref() {
        settle "$scratch/backup"; warm "$j"; mkdir -p "$scratch/backup"
        local t0 t1; t0=$(now); cp "$j" "$scratch/backup/copy" && sync "$scratch/backup/copy"; t1=$(now)
        echo "seconds=$(elapsed "$t0" "$t1") bytes=$bytes"
    }
    alternate ours ref
    local made; made=$(field files "$last_ours")
    [ "$made" = 1 ] && made="1 file" || made="$made files"
    add_rate_row "zyengine backup-journal, $(awk -v b="$bytes" 'BEGIN { printf "%.0f MB", b / 1e6 }') into $made ($(count "$n") operations)" \
        "$bytes" "B/s" "$(median "${ours_s[@]}")" "$bytes" "$(median "${ref_s[@]}")" "cp + fsync" 0.8
    rm -rf "$scratch/backup"
}
row_backup() {
    local sizes="1000000 5000000"; [ -n "$size" ] && sizes=$size
    for n in $sizes; do backup_at "$n"; done
}
row_run() {
    local n; n=$(row_size 5000000); make_journal "$n"
    local j; j=$(journal_for "$n")
    say "zyengine run, $n operations"
    ours() {
        rm -rf "$scratch/run"
        "$zy" new "$scratch/run" --structure "$root/examples/demo.structure" --baseid 0x5EEDBA5E >/dev/null || return 1
        local t0 t1; t0=$(now)
        "$zy" run "$scratch/run" --ops "$n" --seed 1 --processes 3 --txn-percent 30 >/dev/null || return 1
        t1=$(now)
        echo "seconds=$(elapsed "$t0" "$t1") ops=$n"
    }
    alternate_replay ours "" "$j" "$data/ops-$n/src/src.data"
    # The same seed gives the same journal, whatever the writer does to go faster (when
    # the cached journal was made by the same engine).
    cmp -s "$scratch/run/run.journal" "$j" || note=" (its journal differs from the cached one)"
    add_replay_row "zyengine run, $(count "$n") operations" "$n" "run" ""
    rm -rf "$scratch/run" "$scratch/replay"
}

for r in $(tr ',' ' ' <<<"$rows"); do
    case "$r" in
    integrate|analyse|memory|export|restore|backup|run) "row_$r" ;;
    *) echo "table.sh: unknown row $r" >&2; exit 2 ;;
    esac
done
rm -rf "$scratch"

{
    echo
    echo "Medians of $runs, ours and the reference alternately, hot cache; samples in $log."
    echo
    echo "| Work | Ours | Reference in the same run | Ratio | Goal | Met |"
    echo "|---|---|---|---|---|---|"
    for t in "${table[@]}"; do echo "| ${t//|/ | } |"; done
} | tee -a "$log"
