#!/bin/bash
# The G-sensor driver alone on a board of its own with a DA280S fitted: it is
# detected, and a knock of 1.8 g on the board's x axis while driving posts
# the impact.
set -u
probe=$1 boardsim=$2
. "$(dirname "$0")/../../../tests/lib/wait_for.sh"
B=$(mktemp -d "${TMPDIR:-/tmp}/drvprobe_gsensor.XXXXXX")
out=$B.out
fail=0
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  "$boardsim" down --root "$B" >/dev/null 2>&1
  rm -rf "$B" "$out"
}
trap finish EXIT
has() { grep -qE -- "$1" "$out" || { echo "missing: $1"; fail=1; }; }
bus3_reads() { "$boardsim" ctl --root "$B" i2c | sed 's/.*"3":{//' | grep -o '"reads":[0-9]*' | cut -d: -f2; }
reads_past() { [ "$(bus3_reads)" -ge "$1" ] 2>/dev/null; }

"$boardsim" up --root "$B" >/dev/null || { echo "board did not come up"; exit 1; }
"$boardsim" ctl --root "$B" accel DA280S >/dev/null || { echo "accel refused"; exit 1; }
"$probe" --root "$B" gsensor --enable --mode drive --for 6 >"$out" 2>&1 &
pid=$!
wait_for 20 file_has "$out" "DA280S is detected(Auto)." || { echo "no detection"; cat "$out"; exit 1; }
# The ring filled at rest: 100 samples and some.
wait_for 20 reads_past 130 || { echo "the chip is not sampled"; cat "$out"; exit 1; }
"$boardsim" ctl --root "$B" knock x 1.8 100 >/dev/null || { echo "knock refused"; exit 1; }
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || { echo "drvprobe gsensor failed ($status)"; fail=1; }
has '^DA280S is detected\(Auto\)\.$'
has 'Gsensor Record Mode Set - record:DRIVE, sense:2, sensitivity:1, triggerX:384, triggerY:384, triggerZ:384'
has '\[EVENT\] First\(Trig X\)'
has '^post 283 APP_MSG_ID_UI_GSENSOR'
[ "$(grep -c '^post 283 ' "$out")" -eq 1 ] || { echo "not one post"; fail=1; }
[ "$fail" -eq 0 ] || cat "$out"

# The getters: a board at rest, tilted.
"$boardsim" ctl --root "$B" accel ADXL345 >/dev/null
"$boardsim" ctl --root "$B" tilt 0.5 0 -1 >/dev/null
"$probe" --root "$B" gsensor --getters --for 2 >"$out" 2>&1 || { echo "drvprobe gsensor --getters failed"; fail=1; }
has '^ADXL345 is detected\(Auto\)\.$'
has '^getters gsensor chip=1 g=0\.50,0\.00,-1\.00 int=50,0,-100 angle=90$'
exit $fail
