#!/bin/bash
# The temperature driver on a board of its own, with sim/scenarios/heat.txt:
# 101 C from before the start gives 225 and 230 after ten readings and the
# 5 s wait; 50 C then gives 231 once the mean is below 60 and the wait over.
set -u
probe=$1 boardsim=$2 scenario=$3
root=$(mktemp -d "${TMPDIR:-/tmp}/drvprobe_temp.XXXXXX")
. "$(dirname "$0")/../../../tests/lib/wait_for.sh"
fail=0
pids=
finish() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  "$boardsim" down --root "$root" >/dev/null 2>&1
  rm -rf "$root" "$root.out" "$root.run"
}
trap finish EXIT
"$boardsim" up --root "$root" >/dev/null || { echo "board did not come up"; exit 1; }

zone=$root/sys/devices/virtual/thermal/thermal_zone0/temp
"$boardsim" run --root "$root" "$scenario" >"$root.run" 2>&1 &
run=$!
pids=$run
wait_for 10 file_has "$zone" 101000 || { echo "the scenario did not heat the zone"; exit 1; }
ms() { date +%s%3N; }
start=$(ms)
# Each line with the milliseconds since the start.
"$probe" --root "$root" temp --enable --events 1 --thresholds 60,100,65,70,80,75,5000,5000,5000 --getters --for 40 2>&1 |
  while IFS= read -r line; do
    printf '%s %s\n' "$(($(ms) - start))" "$line"
  done >"$root.out" &
pids="$pids $!"
wait_for 30 file_has "$root.out" "post 230 APP_MSG_ID_UI_TEMP_POWER_OFF" || { echo "no power-off post"; cat "$root.out"; exit 1; }
wait_for 10 file_has "$zone" 50000 || { echo "the scenario did not cool the zone"; exit 1; }
cooled=$(($(ms) - start))
wait_for 40 file_has "$root.out" "post 231 APP_MSG_ID_UI_TEMP_POWER_ON" || { echo "no power-on post"; cat "$root.out"; exit 1; }
wait "$run" || { echo "the scenario failed:"; cat "$root.run"; fail=1; }

at() { grep -F -- "$1" "$root.out" | head -1 | cut -d' ' -f1; }
# within MS LO HI: LO <= MS/1000 <= HI.
within() { [ "$1" -ge $(($2 * 1000)) ] && [ "$1" -le $(($3 * 1000)) ]; }
lcd=$(at "post 225 APP_MSG_ID_UI_TEMP_LCD_OFF") off=$(at "post 230 APP_MSG_ID_UI_TEMP_POWER_OFF")
on=$(at "post 231 APP_MSG_ID_UI_TEMP_POWER_ON")
echo "225 at $lcd ms, 230 at $off ms, cooled at $cooled ms, 231 at $on ms"
# In that order, each once.
order=$(grep -oE 'post 2(25|30|31|24) ' "$root.out" | tr -d '\n')
[ "$order" = "post 225 post 230 post 231 " ] || { echo "posts: $order"; fail=1; }
# The driver's counts: ten readings, then six passes of the wait. The limits
# leave room for a loaded machine.
within "$off" 5 20 || { echo "230 after $off ms"; fail=1; }
after=$((on - cooled))
within "$after" 10 40 || { echo "231 $after ms after the drop"; fail=1; }
grep -q "getters temp valid=1 temp=101 step=4" "$root.out" || { echo "no getters at power-off"; fail=1; }
grep -q "getters temp valid=1 temp=50 step=0" "$root.out" || { echo "no getters after power-on"; fail=1; }

# Options for a driver that was not asked for, and a bad list.
"$probe" --root "$root" battery --events 1 --for 0 >/dev/null 2>&1 && { echo "--events without temp accepted"; fail=1; }
"$probe" --root "$root" temp --thresholds 1,2,3 --for 0 >/dev/null 2>&1 && { echo "short --thresholds accepted"; fail=1; }
exit $fail
