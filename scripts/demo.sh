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
echo "Starting the engine with the module on the backup..."
"$bin/zyengine" open "$demo/restored" --launch --verbose
echo "The run has ended."
