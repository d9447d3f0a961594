#!/bin/bash
# The OBD adapter on a simulated board through drvprobe: the bring-up and a
# measurement line of the built-in drive; a silent adapter is "NO OBD"; the
# scheduler's one-shot item posts its event once; the gear's raw status.
set -u
probe=$1 boardsim=$2
. "$(dirname "$0")/probe_board.sh" obd

out=$root.live.out
"$probe" --root "$root" obd --enable --for 10 >"$out" 2>&1 &
pid=$!
wait_line "$out" "OBD Connect" 10
wait_line "$out" "OBD Ready" 10
wait_line "$out" "60 km/h, 2100 RPM, 12345 km, 12600 mVolt, ACP=20, FBK=0, LAMP:0, SWA:-5, GEAR:D, SBK:0, ECO:1" 10
wait "$pid"; pid=
[ "$(grep -c "OBD Ready" "$out")" = 1 ] || { echo "OBD Ready not once"; cat "$out"; fail=1; }
"$boardsim" ctl --root "$root" obd | grep -qF '"port":"115200 8N1"' || { echo "the port is not at 115200 8N1"; fail=1; }

ctl obd silent
out=$root.silent.out
"$probe" --root "$root" obd --enable --for 8 >"$out" 2>&1 &
pid=$!
wait_line "$out" "NO OBD" 5
wait "$pid"; pid=
grep -q "OBD Connect" "$out" && { echo "a silent adapter connected"; cat "$out"; fail=1; }

out=$root.scheduler.out
"$probe" --root "$root" scheduler --enable --item 1500,0,0,237 --for 4 >"$out" 2>&1 || { echo "scheduler probe failed"; fail=1; }
n=$(grep -c "post 237 APP_MSG_ID_UI_BATTERY_ACC_OUT" "$out")
[ "$n" = 1 ] || { echo "scheduler posted $n times"; cat "$out"; fail=1; }
out=$root.inactive.out
"$probe" --root "$root" scheduler --enable --item 1000,1,0,237 --disabled --for 3 >"$out" 2>&1
grep -q "post 237" "$out" && { echo "an inactive item posted"; cat "$out"; fail=1; }

out=$root.gear.out
"$probe" --root "$root" gear --raw 3 --getters --for 1 >"$out" 2>&1
grep -qF "getters gear status=0 raw=3" "$out" || { echo "gear getters"; cat "$out"; fail=1; }
"$probe" --root "$root" obd --item 1,0,0,1 --for 1 >/dev/null 2>&1 && { echo "--item without scheduler accepted"; fail=1; }
exit $fail
