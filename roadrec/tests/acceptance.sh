#!/usr/bin/env bash
# The recorder in wait mode with a peer on queue 1000 of a fresh board root:
# the alive report every second, a start command (a small front camera)
# answered with the record stamped with the recorder's version, an unknown
# id, and the end by SIGTERM.
# usage: acceptance.sh ROADREC IPCPEER
set -euo pipefail
roadrec=$1
ipcpeer=$2

. "$(dirname "$0")/acceptance_lib.sh"

# The controller's side: it makes the queues.
"$ipcpeer" init || fail "cannot make the queues"

"$roadrec" >"$out" 2>&1 &
pid=$!

echo "== alive reports"
for i in 1 2; do
  line=$("$ipcpeer" recv --type 1000 --id 1111 --timeout 5 --file "$root/alive.bin") || fail "no alive report"
  echo "$line"
  case "$line" in *" size=772 "*) ;; *) fail "alive report is not 772 bytes" ;; esac
done
[ "$(head -c 4 "$root/alive.bin")" = "0.20" ] || fail "the alive report does not carry version 0.20"

echo "== start with version 9.99"
small_record "$root/start.bin" 9.99
"$ipcpeer" send --type 4000 --id 4001 --file "$root/start.bin"
started=
for _ in $(seq 10); do
  line=$("$ipcpeer" recv --type 1000 --timeout 5 --file "$root/report.bin") || fail "no report after the start"
  case "$line" in *" id=1084 "*) started=1; break ;; esac
done
[ -n "$started" ] || fail "the start was not reported"
[ "$(head -c 4 "$root/report.bin")" = "0.20" ] || fail "the started record does not carry version 0.20"
grep -q 'record msg : RECORD_MSG_ID_ROADREC_ENCODING_START(recordMode:0,' "$out" ||
  fail "201 did not reach the record thread"

echo "== unknown id"
"$ipcpeer" send --type 4000 --id 4040
wait_for 5 grep -qxF '[RECORD] Record ipc msg : Unknown msg : 4040' "$out" || true
grep -qxF '[RECORD] Record ipc msg : Unknown msg : 4040' "$out" || fail "no unknown line for 4040"

echo "== SIGTERM"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status"
grep -qxF 'RoadRec SIGTERM..' "$out" || fail "no SIGTERM line"
grep -qxF '            record stoppped             ' "$out" || fail "no end banner"
# Nothing that says "stopped" is left for the controller: no 1085.
while line=$("$ipcpeer" recv --type 1000 --timeout 0.3 2>/dev/null); do
  echo "left: $line"
  case "$line" in *"id=1085 "*) fail "the controller received 1085" ;; esac
done
cat "$out"
echo "PASS"
