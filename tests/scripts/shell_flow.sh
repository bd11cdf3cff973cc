#!/usr/bin/env bash
# The publisher shell end to end on a fresh save, headless (shell_flow.txt says what it does),
# checked from the UI snapshots, the log's advert moments and the save.
#   tests/scripts/shell_flow.sh [path/to/slipstream]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/release/slipstream}
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT
ats=(1.0 3.0 6.5 7.5 9.5 10.5 15.5 23 154 162 165 170 171.5)
"$bin" --data-dir "$save" --headless --autopilot --input-script "$here/shell_flow.txt" \
  --ui-json "$save/flow.jsonl" $(printf -- '--at %s ' "${ats[@]}") --log "$save/flow.log"
"$bin" --data-dir "$save" prefs list --json > "$save/prefs.json"
python3 - "$save" <<'PY'
import json, re, sys
d = sys.argv[1]
shots = {}
for line in open(d + "/flow.jsonl"):
    s = json.loads(line)
    shots[s["time"]] = (s["scene"], {e["name"]: e for e in s["elements"]})
def shown(t, name): return name in shots[t][1]
def field(t, name, key="text"): return shots[t][1].get(name, {}).get(key)
pages = ["LoadingPage", "notice", "ExitPopUp", "RatePage", "RateBtn", "ThankYouBtn", "MenuAdPage", "StartNitroPop", "raceCompletePanel"]
want = {1.0: ("Start", ["notice"]), 3.0: ("Menu", []), 6.5: ("Menu", ["RatePage", "RateBtn"]),
        7.5: ("Menu", ["RatePage", "ThankYouBtn"]), 9.5: ("Menu", ["ExitPopUp"]), 10.5: ("Menu", []),
        15.5: ("Menu", ["LoadingPage"]), 23: ("Level01", []), 154: ("Level01", ["raceCompletePanel"]), 162: ("Level01", ["raceCompletePanel"]),
        165: ("Menu", ["MenuAdPage"]), 170: ("Menu", []), 171.5: ("Menu", ["ExitPopUp"])}
for t, (scene, open_) in want.items():
    got = (shots[t][0], [p for p in pages if shown(t, p)])
    assert got == (scene, open_), (t, got)
assert field(10.5, "RateBtnHandler", "interactable") is False, "rated: the rate button stays off"
assert field(15.5, "Hint_txt", "text").startswith("小提示"), "a hint on the way into the race"
assert field(23, "nitroBar", "fill") == 1.0, "the full-nitro video fills the tank before the start"
# The AI on the player's bike finishes first or second: level 1 pays 500 or 375 for it.
place = field(154, "RacePosTxt")
assert place in ("1", "2"), place
paid = {"1": 500, "2": 375}[place]
assert field(154, "rewardCurrency") == f"${paid}", (place, field(154, "rewardCurrency"))
assert field(162, "rewardCurrency") == f"${2 * paid}" and field(162, "TotalCurrencytxt") == f"${2 * paid:,}"
prefs = {k: v["value"] for k, v in json.load(open(d + "/prefs.json")).items()}
assert prefs["Currency"] == 2 * paid, prefs["Currency"]  # the place's reward, and as much again once for the video
assert prefs["IsRated"] == "true"
# The advert moments in order; the interval adverts every 20 s of game time from the race on.
moments, intervals = [], []
for line in open(d + "/flow.log"):
    m = re.match(r"\s*([\d.]+) \[info\] (startAD|ButtonClickAD|WinLoseAD|PauseAD|30AD|VideoAD)$", line)
    if m:
        (intervals if m.group(2) == "30AD" else moments).append((float(m.group(1)), m.group(2)))
names = [n for _, n in moments]
assert names == ["startAD", "ButtonClickAD", "ButtonClickAD", "ButtonClickAD", "VideoAD", "WinLoseAD", "VideoAD",
                 "WinLoseAD", "ButtonClickAD"], names
gaps = [round(b[0] - a[0], 2) for a, b in zip(intervals, intervals[1:])]
assert len(intervals) >= 6 and all(g == 20.0 for g in gaps), intervals
assert intervals[0][0] > moments[3][0], "no interval advert before the race is started"
print("shell flow:", " ".join(names), f"and {len(intervals)} interval adverts 20 s apart; currency {prefs['Currency']}")
PY
