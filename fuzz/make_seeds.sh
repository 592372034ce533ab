#!/usr/bin/env bash
# Makes the seed corpora of the fuzz programs from real engine runs:
#   make_seeds.sh BIN OUT
# BIN holds zyengine and Restore.rsrc; OUT gets one folder per case (analyse,
# structure, resources, archive, script) filled with journals, structure records,
# resource files and journal backups that the engine wrote, plus the small committed
# seeds of fuzz/seeds/.
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The engine may be built with the address sanitiser: its exit-time leak report is
# not what the seeds are for.
export ASAN_OPTIONS=detect_leaks=0
engine() { "$bin/zyengine" "$@" >/dev/null; }

for c in analyse structure resources archive script; do mkdir -p "$out/$c"; done

cat > "$work/narrow.structure" <<'S'
names narrow
table Clients
  field Name alpha
  field Town alpha
  field Items subtable Lines
  field Photo picture
subtable Lines
  field Product longint
  field Parts subtable Parts
subtable Parts
  field Count integer
table Orders
  field Amount real
  field Placed date
S

# Journals of a few shapes: names of both widths, transactions kept and cancelled,
# several processes, a journal continued after a close and reopen.
n=0
for shape in "demo:8:1:1:0:0" "demo:60:2:3:30:20" "narrow:40:3:2:50:50" "narrow:5:4:1:0:0" "demo:300:5:4:40:10" "demo:600:6:3:20:20"; do
  IFS=: read -r structure ops seed procs txn cancel <<<"$shape"
  n=$((n + 1))
  db="$work/db$n"
  file="$here/../examples/demo.structure"
  [ "$structure" = narrow ] && file="$work/narrow.structure"
  engine new "$db" --structure "$file" --baseid 0x0000BA5E
  engine run "$db" --ops "$ops" --seed "$seed" --processes "$procs" --txn-percent "$txn" --cancel-percent "$cancel"
  [ "$n" = 2 ] && engine run "$db" --ops 10 --seed 9 --processes 2 --txn-percent 50 --cancel-percent 0
  journal=$(ls "$db"/*.journal | head -1)
  cp "$journal" "$out/analyse/journal-$n"
  # The record header of the first record (the structure description) and what follows.
  # head reads the file and tail the whole pipe: no writer is cut off by a reader that
  # has had enough (which pipefail takes for a failure).
  head -c $((36 + 4096)) "$journal" | tail -c +37 > "$out/structure/description-$n"
  # Backups: one archive file, and the same over files of one block each.
  engine backup-journal "$db" "$work/b$n.zyib" --volume-size 100000000
  cp "$work/b$n.zyib" "$out/archive/backup-$n"
  engine backup-journal "$db" "$work/m$n.zyib" --volume-size $((512 + 21504))
  {
    cat "$work/m$n.zyib"
    v=2
    while [ -f "$work/m$n.$v.zyib" ]; do printf 'ZYVOL%d' "$v"; cat "$work/m$n.$v.zyib"; v=$((v + 1)); done
  } > "$out/archive/volumes-$n"
done
# A backup with a damaged sector, which the restoration rebuilds from parity.
engine damage "$out/archive/backup-2" --block 0 --sector 7

cp "$bin/Restore.rsrc" "$out/resources/Restore.rsrc"
[ -f "$bin/zyengine.rsrc" ] && cp "$bin/zyengine.rsrc" "$out/resources/zyengine.rsrc"
for c in "$here"/seeds/*/; do
  name=$(basename "$c")
  cp "$c"* "$out/$name/"
done
echo "seeds in $out: $(for c in analyse structure resources archive script; do printf '%s %s  ' "$c" "$(ls "$out/$c" | wc -l)"; done)"
