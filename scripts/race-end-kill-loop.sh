#!/usr/bin/env bash
# Kills headless races with SIGKILL at random moments around their end and checks what the save
# holds afterwards: each race end must be there whole (reward, unlock and best lap together) or
# not at all.
#
#   scripts/race-end-kill-loop.sh [ROUNDS] [BINARY]     (defaults: 200, build/release/slipstream)
#
# Prints how many kills left the save before the race end, after it, and torn; exits 1 when any
# was torn.
set -euo pipefail
rounds=${1:-200}
bin=${2:-build/release/slipstream}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
race=(race --level 1 --opponents 0 --headless --kinematic)
prefs() { "$bin" --data-dir "$dir" prefs "$@"; }
fresh() {
  prefs clear
  prefs set Currency int 0
  prefs set UnlockedLevels int 1
}

# One whole race first: what a race end pays, and how long a race runs.
fresh
t0=$(date +%s%N)
"$bin" --data-dir "$dir" "${race[@]}" >/dev/null
t1=$(date +%s%N)
reward=$(prefs get Currency)
micros=$(((t1 - t0) / 1000))
[ "$reward" -gt 0 ] && [ "$(prefs get UnlockedLevels)" = 2 ] || { echo "a whole race did not pay and unlock" >&2; exit 1; }
echo "one race: ${micros} us, pays $reward and unlocks level 2"

before=0 after=0 torn=0
for ((i = 0; i < rounds; i++)); do
  fresh
  "$bin" --data-dir "$dir" "${race[@]}" >/dev/null 2>&1 &
  pid=$!
  # Anywhere from the middle of the race to just past its end, where the race end is written.
  wait_us=$((micros / 2 + RANDOM * micros / 2 / 32767 + RANDOM % 20000))
  sleep "$(awk -v u="$wait_us" 'BEGIN { printf "%.6f", u / 1e6 }')"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  c=$(prefs get Currency)
  u=$(prefs get UnlockedLevels)
  best=$(prefs get BestTimeFloatLevel01 2>/dev/null || echo none)
  if [ "$c" = 0 ] && [ "$u" = 1 ]; then
    before=$((before + 1))
  elif [ "$c" = "$reward" ] && [ "$u" = 2 ] && [ "$best" != none ]; then
    after=$((after + 1))
  else
    torn=$((torn + 1))
    echo "torn after kill $i: Currency $c, UnlockedLevels $u, best lap $best" >&2
  fi
done
echo "$rounds kills: $before before the race end, $after after it, $torn torn"
[ "$torn" = 0 ]
