#!/usr/bin/env bash
# The main job: installs what is needed, builds, prepares a demo database, a backup
# of it at an earlier counter and the journal that leads from the backup to the
# database, then starts the engine with the module on the backup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bin=${BUILD_DIR:-build}/bin
demo=out/demo
rm -rf "$demo"
mkdir -p "$demo"

"$bin/zyengine" new "$demo/shop" --structure examples/demo.structure
"$bin/zyengine" run "$demo/shop" --ops 2000 --seed 1 --processes 3 --txn-percent 30 --cancel-percent 20
"$bin/zyengine" copy "$demo/shop" "$demo/restored"
"$bin/zyengine" run "$demo/shop" --ops 500 --seed 2 --processes 3 --txn-percent 30 --cancel-percent 20

echo "Database:        $demo/shop (journal $demo/shop/shop.journal)"
echo "Earlier backup:  $demo/restored"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  echo "Starting the engine with the module on the backup: its window opens on the desktop."
  "$bin/zyengine" open "$demo/restored" --launch
else
  # No display: the same run on the headless screen, driven by a short operator
  # script, with screenshots and a transcript of what the operator would have seen.
  echo "No display here: running the module on the headless screen instead"
  echo "(use 'xvfb-run -a bash scripts/demo.sh' to see it in a real window)."
  cat > "$demo/steps.txt" <<STEPS
wait
screenshot $demo/window.png
key f1
menu 8
STEPS
  "$bin/zyengine" open "$demo/restored" --launch --headless \
      --script "$demo/steps.txt" --transcript "$demo/transcript.txt"
  echo "Screenshot:  $demo/window.png"
  echo "Transcript:  $demo/transcript.txt"
  cat "$demo/transcript.txt"
fi
echo "The run has ended."
