#!/bin/bash
# Rides one level of each of the seven layouts on the keyboard in a window and takes pictures in
# its bends, to judge by eye whether a bike at race pace stays on the road.
#   scripts/ride-layouts.sh [OUTDIR]     (default /tmp/slipstream-rides; needs xvfb-run)
#   RIDES="canyon:12 coast:10" scripts/ride-layouts.sh   only those layout:level rides
# The key pilot (--key-pilot) presses the arrow keys as a player would; what it pressed is kept
# as OUTDIR/LAYOUT.txt, an input script a window replays with --input-script. Pictures are
# OUTDIR/LAYOUT-1.png ... every four seconds from 14 s (the start is at about 12 s); the trace
# (distance ridden, top speed) is OUTDIR/LAYOUT.out.
set -euo pipefail
out=${1:-/tmp/slipstream-rides}
game=${SLIPSTREAM:-./build/release/slipstream}
mkdir -p "$out"
ats=()
for t in 14 18 22 26 30 34 38 42 46 50 54; do ats+=(--at "$t"); done
# layout:level, a level of each layout (harbour's only races are on levels with a help page)
for ride in ${RIDES:-harbour:1 forest:11 airfield:17 hills:9 canyon:12 coast:10 desert:8}; do
  layout=${ride%%:*}
  level=${ride##*:}
  save=$(mktemp -d)
  xvfb-run -a -s "-screen 0 1280x720x24" "$game" --data-dir "$save" race --level "$level" --size 1280x720 \
    --key-pilot --record-input "$out/$layout.txt" --screenshot "$out/$layout" "${ats[@]}" --quit-after 55 --trace \
    >"$out/$layout.out" 2>&1
  rm -rf "$save"
  for f in "$out/$layout"-*; do [[ $f == *.png || $f == *.txt || $f == *.out ]] || mv "$f" "$f.png"; done
  echo "$layout (level $level): $(grep 'player rode' "$out/$layout.out" || echo 'no ride')"
done
