#!/usr/bin/env bash
# The recorder (with the journaling fakes of the layers beside its control
# layer) in wait mode with a peer on the queues of a fresh board root: a
# start answered with the file count, the started report and the stream
# record; a G-sensor event reaching the event start after the flush; a stop;
# the power-off stop answered by the main thread, after which the program
# idles until it is ended.
# usage: acceptance_commands.sh ROADREC_JOURNAL IPCPEER
set -euo pipefail
roadrec=$1
ipcpeer=$2

. "$(dirname "$0")/acceptance_lib.sh"
journal=$root/journal.txt
show=$journal

# The next report for the controller that is not an alive report.
next_report() {
  local line
  while line=$("$ipcpeer" recv --type 1000 --timeout "${1:-5}" 2>/dev/null); do
    case "$line" in *" id=1111 "*) continue ;; esac
    echo "$line"
    return 0
  done
  return 1
}

# Fails when a report other than an alive report comes within two seconds.
no_report() {
  local line end=$((SECONDS + 2))
  while [ "$SECONDS" -lt "$end" ]; do
    line=$("$ipcpeer" recv --type 1000 --timeout 0.5 2>/dev/null) || continue
    case "$line" in *" id=1111 "*) continue ;; esac
    fail "$1: $line"
  done
}

expect_report() {
  local id=$1 size=$2 line
  line=$(next_report) || fail "no report $id"
  echo "$line"
  case "$line" in *" id=$id size=$size "*) ;; *) fail "expected $id ($size bytes), got: $line" ;; esac
}

"$ipcpeer" init >/dev/null || fail "cannot make the queues"
ROADREC_FAKE_JOURNAL=$journal "$roadrec" >"$out" 2>&1 &
pid=$!

echo "== 4001: start"
{ printf '0.20'; head -c 768 /dev/zero; } >"$root/start.bin"
"$ipcpeer" send --type 4000 --id 4001 --file "$root/start.bin" >/dev/null
expect_report 1112 4
expect_report 1084 772
expect_report 1163 480

echo "== 4025: G-sensor event"
"$ipcpeer" send --type 4000 --id 4025 >/dev/null
wait_for 10 grep -q '^RecordEventStart 1,0$' "$journal" 2>/dev/null || true
grep -A1 '^RECORD_VVR_EventFlush$' "$journal" | grep -qx 'RecordEventStart 1,0' ||
  fail "the journal does not show the flush followed by RecordEventStart(1, 0)"

echo "== 4002: stop"
"$ipcpeer" send --type 4000 --id 4002 >/dev/null
expect_report 1085 772

echo "== 4005: power-off stop"
"$ipcpeer" send --type 4000 --id 4005 >/dev/null
line=$(next_report) || fail "no stop report after the power-off stop"
echo "$line"
case "$line" in *" id=1085 size=4 ints=0"*) ;; *) fail "expected the main thread's 1085, got: $line" ;; esac
grep -qF 'record control msg : RECORD_MSG_ID_SYSTEM_EXIT(1085)' "$out" || fail "the main loop did not report"
grep -qxF '[RECORD] stop Record Ui Thread' "$out" || fail "the record thread did not end"
grep -qx 'RECORD_VVR_FastStop' "$journal" || fail "no fast stop"

echo "== idle"
"$ipcpeer" send --type 4000 --id 4002 >/dev/null
no_report "an answer after the power-off stop"
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status"
grep -qxF '            record stoppped             ' "$out" || fail "no end banner"
echo "PASS"
