#!/usr/bin/env bash
# A drive recording cut by kill -9 and the next start: the recorder's card
# set-up repairs the cut file with clipmend and gives it its finished name,
# new files follow, and the thumbnail store holds one entry per recording.
# usage: recfiles_acceptance.sh ROADREC IPCPEER BOARDSIM CLIPMEND
set -euo pipefail
roadrec=$1
ipcpeer=$2
boardsim=$3
clipmend=$4

. "$(dirname "$0")/acceptance_lib.sh"

"$boardsim" init "$root" >/dev/null || fail "cannot lay out the board root"
echo 8 >"$root/sim/camera.downscale"
cp "$clipmend" "$root/mnt/blackbox/bin/clipmend"
"$ipcpeer" init || fail "cannot make the queues"

# The small record with the first card's Normal folder (half the card) and
# files of 60 s.
small_record "$root/start.bin" 9.99
perl -e '
  open(my $f, "+<", $ARGV[0]) or die;
  binmode $f;
  seek($f, 376, 0); print $f pack("V", 60000); # drive file duration, ms
  seek($f, 428, 0); print $f pack("V", 50);    # first card: drive share
  seek($f, 460, 0); print $f chr(1);           # first card: Normal enabled
  close $f;' "$root/start.bin"

start() {
  "$roadrec" >>"$out" 2>&1 &
  pid=$!
  "$ipcpeer" send --type 4000 --id 4001 --file "$root/start.bin"
  for _ in $(seq 20); do
    line=$("$ipcpeer" recv --type 1000 --timeout 5 --file "$root/report.bin") || fail "no report after the start"
    case "$line" in *" id=1084 "*) return 0 ;; esac
  done
  fail "the start was not reported"
}

normal=$root/mnt/mmc/Normal
echo "== 20 s of recording, then kill -9"
start
sleep 20
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=
cut=$(ls "$normal" | grep '_FO_N\.tmp$' | tail -1) || true
[ -n "$cut" ] || fail "no recording was cut: $(ls "$normal")"
echo "cut: $cut"

echo "== restart"
"$ipcpeer" remove >/dev/null 2>&1 || true
"$ipcpeer" init || fail "cannot make the queues again"
start
repaired=${cut%.tmp}.avi
wait_for 10 test -f "$normal/$repaired" || true
[ -f "$normal/$repaired" ] || fail "the cut file was not repaired: $(ls "$normal")"
[ ! -e "$normal/$cut" ] || fail "the cut file is still there"
grep -qF "changed name (/mnt/mmc/Normal/$repaired)" "$out" || fail "no rename line"
ffprobe -v error -show_streams "$normal/$repaired" >/dev/null || fail "ffprobe does not read $repaired"
echo "repaired: $repaired"

# New files follow the repaired one.
newer_file() {
  newer=$(ls "$normal" | grep '_FO_N\.tmp$' | sort | tail -1) || true
  [ -n "$newer" ] && [[ "$newer" > "$repaired" ]]
}
wait_for 10 newer_file || newer=
[ -n "$newer" ] || fail "no new file after the restart: $(ls "$normal")"
echo "new: $newer"
sleep 3  # long enough to be kept
kill -TERM "$pid"
wait "$pid" || true
pid=

echo "== thumbnails"
recordings=$(ls "$normal" | grep -c '_FO_N\.\(avi\|tmp\)$')
names=$(sqlite3 "$root/mnt/mmc/.CONFIG/.thumb.db" 'SELECT COUNT(DISTINCT name) FROM thumbnail;')
echo "recordings: $recordings, thumbnails: $names"
[ "$names" = "$recordings" ] || fail "$names thumbnails for $recordings recordings"
echo "PASS"
