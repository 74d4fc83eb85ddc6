#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and plays a game in the player.
#   ./play.sh GAME_FOLDER   plays that game folder
#   ./play.sh               writes the demo game into build/demo and plays it
# Without a display the player says so, and the same game runs headless in kovarun instead: a game
# folder with a tour ("tour.input", recorded input, which kovademo writes beside the demo) plays it
# to its end, leaving the tour's pictures in build/shot-FRAME.png; any other game runs 600 frames.
# Either way the last picture is written to build/shot.png and the sound to build/play.wav.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVA_TESTS=OFF -DKOVA_BENCH=ON
cmake --build build
if [ $# -gt 0 ]; then
  game="$1"
else
  game=build/demo
  build/bin/kovademo "$game"
fi
status=0
build/bin/kovaplayer "$game" || status=$?
if [ "$status" -ne 3 ]; then  # 3: no display
  exit "$status"
fi
rm -f build/shot.png build/shot-[0-9]*.png build/play.wav
tour="$game/tour.input"
if [ -f "$tour" ]; then
  # The frames after which the tour's screens have settled, listed in its "# shots:" line.
  shots=$(sed -n 's/^# shots: //p' "$tour")
  build/bin/kovarun "$game" --input "$tour" --frames 100000 --shot build/shot.png ${shots:+--shot-at "$shots"} \
    --audio build/play.wav
  echo "play.sh: no display here; the game played its tour ($tour) headless in kovarun to its end:"
  echo "  the pictures of its screens are build/shot-FRAME.png, the last one build/shot.png, and its sound build/play.wav"
else
  build/bin/kovarun "$game" --frames 600 --shot build/shot.png --audio build/play.wav
  echo "play.sh: no display here; the game ran headless in kovarun for 600 frames:"
  echo "  its last picture is build/shot.png and its sound build/play.wav"
fi
