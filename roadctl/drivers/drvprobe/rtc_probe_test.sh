#!/bin/bash
# The clock driver alone on a board of its own: a good chip sets the board
# clock; a chip that lost its time is reset to 2020-01-01 and the reset is
# reported. The host's clock never moves.
set -u
probe=$1 boardsim=$2
B=$(mktemp -d "${TMPDIR:-/tmp}/drvprobe_rtc.XXXXXX")
fail=0
finish() { "$boardsim" down --root "$B" >/dev/null 2>&1; rm -rf "$B"; }
trap finish EXIT
has() { printf '%s\n' "$1" | grep -qE -- "$2" || { echo "missing: $2"; fail=1; }; }

host_before=$(date +%s)
"$boardsim" up --root "$B" >/dev/null || { echo "board did not come up"; exit 1; }
"$boardsim" ctl --root "$B" rtc set 2031-05-06T07:08:09 >/dev/null || { echo "rtc set refused"; exit 1; }

out=$("$probe" --root "$B" rtc --getters --for 2 2>&1) || { echo "drvprobe rtc failed"; fail=1; }
# The seconds the probe took to start.
has "$out" '^S35390A Read\(0\) Time:2031/05/06 - 07:08:(09|[1-5][0-9])$'
has "$out" '^getters rtc chip=4 reset=0 time=2031/05/06 07:08:'
has "$out" '^S35390A is detected\(Auto\)\.$'

"$boardsim" ctl --root "$B" rtc lost >/dev/null || { echo "rtc lost refused"; exit 1; }
out=$("$probe" --root "$B" rtc --getters --for 1 2>&1) || { echo "drvprobe rtc failed"; fail=1; }
has "$out" '^ S35390A Reset\. Init 2020/01/01 - 00:00:00$'
has "$out" '^getters rtc chip=4 reset=1 time=2020/01/01 00:00:'
chip=$("$boardsim" ctl --root "$B" rtc)
has "$chip" '"time":"2020-01-01T00:00:[0-9]{2}"'
has "$chip" '"status1":"0x40"'
has "$chip" '"hour_mode":24'

"$boardsim" ctl --root "$B" rtc absent >/dev/null || { echo "rtc absent refused"; exit 1; }
out=$("$probe" --root "$B" rtc --getters --for 1 2>&1) || { echo "drvprobe rtc failed"; fail=1; }
has "$out" '^\[Error\] S35390A is not mounted\. use internal rtc\.$'
has "$out" '^getters rtc chip=0 reset=0 time='

# The board clocks moved; the host's only by the time that passed.
host_after=$(date +%s)
elapsed=$(( host_after - host_before ))
[ "$elapsed" -ge 0 ] && [ "$elapsed" -lt 120 ] || { echo "the host clock moved: $host_before -> $host_after"; fail=1; }
exit $fail
