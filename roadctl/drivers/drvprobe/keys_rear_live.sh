#!/bin/bash
# The key and rear-camera drivers in real time on a simulated board, through
# drvprobe: timed key presses give their posts; a plugged camera is ready
# after its boot delay.
set -u
probe=$1 boardsim=$2
. "$(dirname "$0")/probe_board.sh" keysrear
# Waits up to 30 s for a line in the file.
wait_line() {
  wait_for 30 file_has "$1" "$2" && return 0
  echo "missing: $2"; cat "$1"; fail=1; return 1
}

out=$root.keys.out
"$probe" --root "$root" key --for 60 >"$out" 2>&1 &
pid=$!
wait_line "$out" "Key Driver, ID:4, Dbg:0, Max:3"
wait_line "$out" "thread enable(1)"
ctl key event short
wait_line "$out" "post 222 p1=0x01000002"
# Longer than "long" (2 s): the driver counts 100 ms sleeps of 1 ms steps,
# which stretch on a busy machine.
ctl key voice hold 4000
wait_line "$out" "post 222 p1=0x02000008"
kill "$pid"; wait "$pid" 2>/dev/null; pid=
rm -f "$out"

out=$root.rear.out
ctl rear plug 1920
"$probe" --root "$root" rearcam --for 60 >"$out" 2>&1 &
pid=$!
wait_line "$out" "Rearcam[0] Ready. reg:0x40, decision:1, resolution:1920, ready:1"
kill "$pid"; wait "$pid" 2>/dev/null; pid=
rm -f "$out"
exit $fail
