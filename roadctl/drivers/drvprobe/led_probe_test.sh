#!/bin/bash
# The LED driver alone on a board of its own: mode 9 with the microphone on,
# Wi-Fi slow and GPS on blinks the status LED every 600 ms and Wi-Fi every
# 2.4 s, microphone and GPS steady; mode 8 with the security LED on shows
# the event dimming (10 at 3000) for about 3 s, then the setting (5 at 700).
set -u
probe=$1 boardsim=$2
B=$(mktemp -d "${TMPDIR:-/tmp}/drvprobe_led.XXXXXX")
. "$(dirname "$0")/../../../tests/lib/wait_for.sh"
fail=0
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  "$boardsim" down --root "$B" >/dev/null 2>&1
  rm -rf "$B" "$B.out"
}
trap finish EXIT
ctl() { "$boardsim" ctl --root "$B" "$@"; }
leds() { ctl leds; }
"$boardsim" up --root "$B" >/dev/null || { echo "board did not come up"; exit 1; }

"$probe" --root "$B" led --led-mode 9 --mic 1 --wifi 1 --gps 2 --for 8 >"$B.out" 2>&1 &
pid=$!
ctl wait led status blink:600 5 >/dev/null || { echo "status LED: $(leds)"; fail=1; }
ctl wait led wifi blink:2400 8 >/dev/null || { echo "Wi-Fi LED: $(leds)"; fail=1; }
now=$(leds)
for name in gps mic; do
  printf '%s' "$now" | grep -q "\"$name\":{[^}]*\"state\":\"on\"" || { echo "$name LED not on: $now"; fail=1; }
done
wait "$pid" || { echo "drvprobe led failed"; cat "$B.out"; fail=1; }
pid=
grep -q "SetStatusMode - 9" "$B.out" || { echo "no mode line"; cat "$B.out"; fail=1; }

# The event: the setting before it, the event dimming, the setting again.
"$probe" --root "$B" led --led-mode 8 --security 1 --getters --for 8 >"$B.out" 2>&1 &
pid=$!
after_event() {
  leds | grep -q '"security":{"mode":"5","speed":"700",[^}]*"previous":{"mode":"10","speed":"3000","for_s":'
}
wait_for 10 after_event || { echo "no event dimming: $(leds)"; fail=1; }
held=$(leds | sed -n 's/.*"previous":{"mode":"10","speed":"3000","for_s":\([0-9.]*\)}.*/\1/p')
echo "event dimming held ${held:-?} s"
# About 3.1 s; a loaded machine makes the ticks longer, never shorter.
awk -v h="${held:-0}" 'BEGIN { exit !(h >= 2.9 && h <= 8) }' || { echo "held $held s"; fail=1; }
wait "$pid" || { echo "drvprobe led failed"; cat "$B.out"; fail=1; }
pid=
grep -q "getters led mode=9 security=1" "$B.out" || { echo "no getters after the step"; cat "$B.out"; fail=1; }
# Deleted, the driver leaves the idle dimming.
leds | grep -q '"security":{"mode":"7","speed":"3000"' || { echo "not idle at the end: $(leds)"; fail=1; }

# Options for a driver that was not asked for.
"$probe" --root "$B" battery --led-mode 3 --for 0 >/dev/null 2>&1 && { echo "--led-mode without led accepted"; fail=1; }
exit $fail
