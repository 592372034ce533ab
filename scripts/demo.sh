#!/usr/bin/env bash
# The main job: installs what is needed, builds zyengine and the module, and restores
# a database from its journal. It prepares a demo database, a backup of it at an
# earlier counter and the journal that leads from the backup to the database, then
# opens the backup with the module, which lists the journal and integrates it, driven
# by an operator script; at the end it compares the two databases.
#   bash scripts/demo.sh                 the module driven by the script (on the
#                                        display when there is one, else headless)
#   bash scripts/demo.sh --interactive   the window on your display, for you to use
# Installation and build are quiet; their logs are out/install.log and out/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."

interactive=no
case "${1:-}" in
  "") ;;
  --interactive) interactive=yes ;;
  -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "demo.sh: error: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
display=no
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && display=yes
if [ "$interactive" = yes ] && [ "$display" = no ]; then
  echo "demo.sh: error: --interactive needs a display (DISPLAY or WAYLAND_DISPLAY)" >&2
  exit 2
fi

mkdir -p out
# Runs a step with its output in a log; on failure shows the log's end and stops.
quietly() {
  local what=$1 log=$2
  shift 2
  printf '%s... ' "$what"
  if "$@" >"$log" 2>&1; then
    echo done
  else
    echo "failed. The end of $log:"
    tail -n 25 "$log" | sed 's/^/  /'
    exit 1
  fi
}
quietly "Installing what the demo needs" out/install.log bash scripts/install-deps.sh --run
quietly "Building zyengine and the module" out/build.log bash scripts/build.sh -DZY_TESTS=OFF -DZY_BENCH=OFF zyengine

bin=${BUILD_DIR:-build}/bin
demo=out/demo
rm -rf "$demo"
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
journal="$demo/shop/shop.journal"
engine_log="$demo/engine.log"
engine() { "$bin/zyengine" "$@" >>"$engine_log" 2>&1 || { echo "zyengine $1 failed:"; tail -n 5 "$engine_log"; exit 1; }; }

echo "Making the demo in $demo:"
engine new "$demo/shop" --structure examples/demo.structure
engine run "$demo/shop" --ops 2000 --seed 1 --processes 3 --txn-percent 30 --cancel-percent 20
echo "  shop      a database with 2,000 journalled operations,"
engine copy "$demo/shop" "$demo/restored"
echo "  restored  a backup of it taken then (the database to restore),"
engine run "$demo/shop" --ops 500 --seed 2 --processes 3 --txn-percent 30 --cancel-percent 20
echo "  and 500 more operations on shop after the backup, in $journal."

if [ "$interactive" = yes ]; then
  echo
  echo "The module's window opens on your display, on the backup. Press \"Open journal...\""
  echo "and choose $journal: the list shows every operation of the journal; the ones the"
  echo "backup already holds are greyed, the rest is what a restore replays. \"Integrate\""
  echo "replays them up to the selected one (the last, at first). Close the window to end."
  "$bin/zyengine" open "$demo/restored" --launch
else
  # The operator's steps: open the journal, show the list, look at its last
  # operations, integrate them all, finish; a screenshot at each stage.
  cat > "$demo/steps.txt" <<STEPS
wait
screenshot $demo/1-window.png
click 1
choose $journal
wait
screenshot $demo/2-journal-open.png
menu 3
wait
screenshot $demo/3-operations.png
key up
key down
wait
screenshot $demo/4-last-operations.png
click 2
wait
answer 1
wait
screenshot $demo/5-integrated.png
quit
STEPS
  where="on the headless screen (no display here; 'xvfb-run -a bash scripts/demo.sh' uses a real window)"
  mode=(--headless)
  if [ "$display" = yes ]; then
    where="in a real window on display $DISPLAY"
    mode=()
  fi
  echo "Opening the backup with the module $where, driven by $demo/steps.txt..."
  if ! timeout 240 "$bin/zyengine" open "$demo/restored" --launch "${mode[@]}" \
      --script "$demo/steps.txt" --transcript "$demo/transcript.txt" 2>>"$engine_log"; then
    echo "The run failed. Its transcript:"
    sed 's/^/  /' "$demo/transcript.txt" 2>/dev/null || true
    tail -n 5 "$engine_log"
    exit 1
  fi
fi

"$bin/zyengine" dump "$demo/shop" > "$demo/shop.dump"
"$bin/zyengine" dump "$demo/restored" > "$demo/restored.dump"
echo
echo "What happened:"
if [ -f "$demo/transcript.txt" ]; then
  # The module's own words: what the list showed, and what the integration did.
  sed -n 's/^listed "\(.*\)"$/  Listed:     \1/p; s/^integrated "\(.*\)"$/  Integrated: \1/p' "$demo/transcript.txt"
fi
if cmp -s "$demo/shop.dump" "$demo/restored.dump"; then
  echo "  Result:     the backup now holds exactly the database's data ($(sed -n 2p "$demo/restored.dump"))."
else
  echo "  Result:     the backup and the database differ (not everything was integrated):"
  echo "              database $(sed -n 2p "$demo/shop.dump"), backup $(sed -n 2p "$demo/restored.dump")"
fi
if [ "$interactive" = no ]; then
  echo "  Pictures:   $demo/1-window.png ... 5-integrated.png"
  echo "  Transcript: $demo/transcript.txt (what the operator saw)"
fi
