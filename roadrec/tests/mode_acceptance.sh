#!/usr/bin/env bash
# Drive, an impact, park, motion, a motion event and an impact while parked,
# on a simulated board with the real recorder and file layer: each event
# gives its report pair and its file in its folder.
# usage: mode_acceptance.sh ROADREC IPCPEER BOARDSIM
set -euo pipefail
roadrec=$1
ipcpeer=$2
boardsim=$3

. "$(dirname "$0")/acceptance_lib.sh"

sim_up=
stop_sim() {
  [ -n "$sim_up" ] && "$boardsim" ctl --root "$root" shutdown >/dev/null 2>&1 || true
  cleanup
}
trap stop_sim EXIT

"$boardsim" init "$root" >/dev/null || fail "cannot lay out the board root"
"$boardsim" up --root "$root" >/dev/null || fail "the simulator did not come up"
sim_up=1
"$boardsim" ctl --root "$root" camera 0 static >/dev/null || fail "no scene control"
"$ipcpeer" init || fail "cannot make the queues"

# The small record with short event files, a park picture, a motion threshold
# and every recording folder of the first card.
small_record "$root/start.bin" 9.99
perl -e '
  open(my $f, "+<", $ARGV[0]) or die;
  binmode $f;
  sub put { my ($at, $v) = @_; seek($f, $at, 0); print $f pack("V", $v); }
  sub byte { my ($at, $v) = @_; seek($f, $at, 0); print $f chr($v); }
  byte(108, 1); put(112, 10);                  # front motion on, threshold 10
  put(160, 1000000);                           # park bit rate of the front
  byte(172, 30); byte(180, 30);                # park capture and encode rates
  put(248, 320); put(264, 240);                # park encode size
  put(376, 60000);                             # drive file, ms
  put(384, 1000); put(388, 3000);              # event: before, after
  put(396, 1000); put(400, 3000);              # motion file
  put(404, 1000); put(408, 3000);              # manual
  put(412, 1000); put(416, 3000);              # park event
  put(428, 40); put(432, 20); put(436, 20); put(456, 10);  # card shares
  byte(460, 1); byte(461, 1); byte(462, 1); byte(466, 1);  # Normal, Event, Motion, Parking
  close $f;' "$root/start.bin"

# report ID SECONDS: waits for that report from the recorder, other reports
# are passed over.
report() {
  local deadline=$((SECONDS + $2)) line
  while [ "$SECONDS" -lt "$deadline" ]; do
    line=$("$ipcpeer" recv --type 1000 --timeout 2 --file "$root/report.bin") || continue
    case "$line" in *" id=$1 "*) echo "ok: report $1"; return 0 ;; esac
  done
  fail "no report $1 within $2 s"
}

send() { "$ipcpeer" send --type 4000 --id "$1" --file "$root/start.bin" >/dev/null; }

# file FOLDER LETTER: waits for a finished front recording of that letter.
front_file() { found=$(ls "$1" 2>/dev/null | grep "_FO_$2\.avi$" | head -1) || true; [ -n "$found" ]; }
file() {
  local dir=$root/mnt/mmc/$1 found
  wait_for 10 front_file "$dir" "$2" && { echo "ok: $1/$found"; return 0; }
  fail "no $2 file in $1: $(ls "$dir" 2>/dev/null | tr '\n' ' ')"
}

"$roadrec" >>"$out" 2>&1 &
pid=$!
send 4001
report 1084 30

echo "== impact while driving"
sleep 2
send 4025
report 1095 10
report 1096 30
file Event E

echo "== park, then motion"
send 4010
report 1090 10
"$boardsim" ctl --root "$root" camera 0 motion >/dev/null
report 1099 20
"$boardsim" ctl --root "$root" camera 0 static >/dev/null
send 4027
report 1100 10
report 1101 30
file Motion M

echo "== impact while parked"
send 4025
report 1095 10
report 1096 30
file Parking P

kill -TERM "$pid"
wait "$pid" || true
pid=
echo "PASS"
