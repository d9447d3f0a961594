#!/bin/bash
# The log driver on a running simulator: a card that holds the boot-log and
# voltage-log markers gets its boot log (one BOOT row) and the voltage lines;
# a log without its marker stays shut; protected, nothing is written; the
# card pulled while a log is open ends nothing badly.
set -u
probe=$1 boardsim=$2
. "$(dirname "$0")/probe_board.sh" logprobe
config=$root/mnt/mmc/.CONFIG

ctl card new c1 size=16384 files=.CONFIG/bootlog.txt,.CONFIG/voltagelog.txt
ctl card insert c1
out=$("$probe" --root "$root" sdcard battery temp log --boot --voltage --for 25 2>&1)
printf '%s\n' "$out" | grep -qF 'boot enable 1 boots=0 offs=0' || { echo "no boot enable: $out"; fail=1; }
[ "$(stat -c %s "$config/boot.log" 2>/dev/null)" = 49152 ] || { echo "boot.log: $(ls -l "$config")"; fail=1; }
[ "$(head -c 50 "$config/boot.log" | tr -d '\r\n')" = "0001$(printf '%44s' '')" ] ||
  { echo "header: $(head -c 50 "$config/boot.log" | od -c | head -3)"; fail=1; }
row=$(dd if="$config/boot.log" bs=1 skip=50 count=50 2>/dev/null)
[[ "$row" =~ ^\[[0-9]{4}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}\]\ BOOT\ 12\.6V\ 045\`C\ 1CH\ {6}$'\r'$ ]] ||
  { echo "row 1: \"$row\""; fail=1; }
[ "$(dd if="$config/boot.log" bs=1 skip=100 count=100 2>/dev/null | tr -d '\0' | wc -c)" = 0 ] ||
  { echo "more than one row"; fail=1; }
volts=$config/voltagelog.txt
[ "$(grep -cE '^\[[0-9/:-]{19}\] Start'$'\r''$' "$volts")" = 1 ] || { echo "Start: $(cat -A "$volts")"; fail=1; }
[ "$(grep -cE '^\[[0-9/:-]{19}\],12\.6 V, ADC:[0-9]+'$'\r''$' "$volts")" = 2 ] || { echo "lines: $(cat -A "$volts")"; fail=1; }
[ "$(grep -cE '^\[[0-9/:-]{19}\] End'$'\r''$' "$volts")" = 1 ] || { echo "End: $(cat -A "$volts")"; fail=1; }

# No marker, no log; protected, nothing at all.
before=$(md5sum "$config/boot.log" "$volts")
out=$("$probe" --root "$root" sdcard battery temp log --gps-log --for 0 2>&1)
printf '%s\n' "$out" | grep -qF 'log gps no marker' || { echo "gps log: $out"; fail=1; }
[ -e "$config/gpslog.txt" ] && { echo "gpslog.txt made"; fail=1; }
out=$("$probe" --root "$root" sdcard battery temp log --protect 1 --boot --voltage --boot-push 1 --for 0 2>&1)
printf '%s\n' "$out" | grep -qF '[BOOT LOG] VoltageEnable protect' || { echo "protect: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'boot enable 0' || { echo "boot under protect: $out"; fail=1; }
[ "$(md5sum "$config/boot.log" "$volts")" = "$before" ] || { echo "written under protect"; fail=1; }

# The card pulled while the voltage log is open: the probe ends cleanly.
log=$root.pull.out
"$probe" --root "$root" sdcard battery temp log --voltage --boot --for 15 >"$log" 2>&1 &
pid=$!
wait_for 40 file_has "$log" 'log voltage open 1' || { echo "no open: $(cat "$log")"; fail=1; }
ctl card remove
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { echo "probe ended with $status: $(tail -20 "$log")"; fail=1; }
exit $fail
