#!/usr/bin/env bash
# The garage end to end on a fresh save, headless (past the title screen): three races won with the AI riding
# (--autopilot), a bike bought and one refused, a colour and a rim bought, the volume and the
# name set, quit from the main screen; then a second start that finds all of it kept.
#   tests/scripts/garage_flow.sh [path/to/slipstream]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/release/slipstream}
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT
"$bin" --data-dir "$save" --headless --autopilot --input-script "$here/garage_flow.txt" \
  --ui-json "$save/flow.jsonl" --at 789 --at 801
"$bin" --data-dir "$save" --headless --input-script "$here/garage_second_start.txt" \
  --ui-json "$save/second.jsonl" --at 5.3 --at 9.5
"$bin" --data-dir "$save" prefs list --json > "$save/prefs.json"
test -s "$save/prefs.json"
python3 - "$save" <<'PY'
import json, sys
d = sys.argv[1]
prefs = {k: v["value"] for k, v in json.load(open(d + "/prefs.json")).items()}
want = {"Currency": 0, "UnlockedLevels": 4, "drifter": 1, "SelectedVehicle": 1, "CurrentBodyColordrifter": 2,
        "CurrentRimdrifter": 2, "BodyColor2drifter": 1, "VehicleRim2drifter": 1, "MasterVolume": 0.5,
        "PlayerName": "小明 Racer the f"}
bad = {k: (prefs.get(k), v) for k, v in want.items() if prefs.get(k) != v}
assert "hornet" not in prefs, "the bike it could not afford was bought"
shots = [json.loads(l) for l in open(d + "/second.jsonl")]
texts = [{e["name"]: e.get("text", e.get("value")) for e in s["elements"]} for s in shots]
assert texts[0].get("vehicleName") == "drifter", texts[0]
assert texts[1].get("masterVolume") == 0.5 and texts[1].get("playerName") == "小明 Racer the f", texts[1]
assert not bad, bad
refused = {e["name"]: e.get("text") for e in json.loads(open(d + "/flow.jsonl").readline())["elements"]}
assert refused.get("promptText") == "您没有足够的货币购买" and refused.get("vehicleName") == "hornet", refused
print("garage flow: kept", sorted(want))
PY
# Every screen without the mouse: the keyboard, then a pad.
for how in keys pad; do
  "$bin" --data-dir "$save/$how" --headless --input-script "$here/garage_$how.txt" \
    --ui-json "$save/$how.jsonl" --at 5.2 --at 6.2 --at 7.2 --at 8.8 --at 10.2 --at 11.8
  python3 - "$save/$how.jsonl" "$how" <<'PY'
import json, sys
seen = []
for line in open(sys.argv[1]):
    e = {x["name"]: x.get("text") for x in json.loads(line)["elements"]}
    seen.append((e.get("menuState"), e.get("vehicleName") or e.get("trackLength")))
want = [("车辆选择", "comet"), ("车辆选择", "drifter"), ("车辆选择", "comet"), ("赛事选择", "关卡 1"),
        ("车辆选择", "comet"), ("车库", None)]
assert seen == want, seen
print("garage by", sys.argv[2] + ": every screen reached")
PY
done
