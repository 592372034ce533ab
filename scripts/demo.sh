#!/usr/bin/env bash
# The main job: installs what is needed, builds, and shows what a restore would
# replay. It prepares a demo database, a backup of it at an earlier counter and the
# journal that leads from the backup to the database, then opens the backup with the
# module and opens the journal in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bin=${BUILD_DIR:-build}/bin
demo=out/demo
rm -rf "$demo"
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)

echo "== A database, and a workload that journals 2,000 operations"
"$bin/zyengine" new "$demo/shop" --structure examples/demo.structure
"$bin/zyengine" run "$demo/shop" --ops 2000 --seed 1 --processes 3 --txn-percent 30 --cancel-percent 20
echo "== A backup of it at this point (the database to restore)"
"$bin/zyengine" copy "$demo/shop" "$demo/restored"
echo "== 500 more operations on the database after the backup"
"$bin/zyengine" run "$demo/shop" --ops 500 --seed 2 --processes 3 --txn-percent 30 --cancel-percent 20
journal="$demo/shop/shop.journal"
echo
echo "Database:  $demo/shop"
echo "Journal:   $journal"
echo "Backup:    $demo/restored"
echo

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  echo "The module's window opens on the desktop, on the backup. Press \"Open journal...\""
  echo "and choose $journal: the list shows every operation of the journal; the ones the"
  echo "backup already holds are greyed, the rest is what a restore would replay."
  echo "\"Integrate\" replays them up to the selected one (the last, at first)."
  "$bin/zyengine" open "$demo/restored" --launch
else
  # No display: the same run on the headless screen, driven by an operator script,
  # with screenshots and a transcript of what the operator would have seen.
  echo "No display here: the module runs on the headless screen, driven by a short script"
  echo "(run 'xvfb-run -a bash scripts/demo.sh' to see it in a real window)."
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
  "$bin/zyengine" open "$demo/restored" --launch --headless \
      --script "$demo/steps.txt" --transcript "$demo/transcript.txt"
  echo "Screenshots: $demo/1-window.png, 2-journal-open.png, 3-operations.png, 4-last-operations.png, 5-integrated.png"
  echo "Transcript:  $demo/transcript.txt"
  cat "$demo/transcript.txt"
fi
echo "The run has ended."
"$bin/zyengine" dump "$demo/shop" > "$demo/shop.dump"
"$bin/zyengine" dump "$demo/restored" > "$demo/restored.dump"
if cmp -s "$demo/shop.dump" "$demo/restored.dump"; then
  echo "The backup now holds exactly the database's data: $(head -2 "$demo/restored.dump" | tail -1)."
else
  echo "The backup and the database differ (not everything was integrated):"
  echo "  database: $(sed -n 2p "$demo/shop.dump"), backup: $(sed -n 2p "$demo/restored.dump")"
fi
