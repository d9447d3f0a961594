#!/usr/bin/env bash
# The overlay line and the data samples of a real recording on a simulated
# board: a drive start whose front camera records 1920x1080 (dark scene),
# status records sent 20 times a second for 8 s, then the stop. The finished
# front file holds one data chunk per record with the values sent, and a
# frame 5 s into it shows the line where the media set-up placed it.
# usage: overlay_acceptance.sh ROADREC IPCPEER BOARDSIM OVERLAY_PROBE
set -euo pipefail
roadrec=$1
ipcpeer=$2
boardsim=$3
probe=$4

. "$(dirname "$0")/acceptance_lib.sh"
export TZ=UTC0

sim_up=
stop_sim() {
  [ -n "$sim_up" ] && "$boardsim" ctl --root "$root" shutdown >/dev/null 2>&1 || true
  cleanup
}
trap stop_sim EXIT

"$boardsim" init "$root" >/dev/null || fail "cannot lay out the board root"
"$boardsim" up --root "$root" >/dev/null || fail "the simulator did not come up"
sim_up=1
"$boardsim" ctl --root "$root" camera 0 dark >/dev/null || fail "no scene control"
"$ipcpeer" init || fail "cannot make the queues"

# Front 1920x1080 at 10 fps without rear cameras, the Normal folder on.
small_record "$root/start.bin" 9.99
perl -e '
  open(my $f, "+<", $ARGV[0]) or die;
  binmode $f;
  sub put { my ($at, $v) = @_; seek($f, $at, 0); print $f pack("V", $v); }
  sub byte { my ($at, $v) = @_; seek($f, $at, 0); print $f chr($v); }
  put(152, 4000000);                           # drive bit rate of the front
  byte(168, 10); byte(176, 10);                # drive capture and encode rates
  put(184, 1920); put(200, 1080);              # capture size
  put(216, 1920); put(232, 1080);              # drive encode size
  put(376, 60000);                             # drive file, ms
  put(428, 40); put(432, 20); put(436, 20); put(456, 10);  # card shares
  byte(460, 1);                                # Normal
  close $f;' "$root/start.bin"

# The status record: GPS valid, 4807.038 N, 01131.000 E, 43 km/h, 12.4 V,
# microphone on.
perl -e '
  my $r = "\0" x 338;
  substr($r, 4, 1) = "R";
  substr($r, 5, 1) = chr(4);
  substr($r, 6, 4) = pack("V", time);
  substr($r, 26, 2) = pack("v", 124);
  substr($r, 31, 4) = pack("f<", 4807.038);
  substr($r, 35, 4) = pack("f<", 1131.0);
  substr($r, 47, 1) = "N";
  substr($r, 48, 1) = "E";
  substr($r, 49, 1) = chr(43);
  print $r;' >"$root/udata.bin"

report() {
  local deadline=$((SECONDS + $2)) line
  while [ "$SECONDS" -lt "$deadline" ]; do
    line=$("$ipcpeer" recv --type 1000 --timeout 2 --file "$root/report.bin") || continue
    case "$line" in *" id=$1 "*) echo "ok: report $1"; return 0 ;; esac
  done
  fail "no report $1 within $2 s"
}

"$roadrec" >>"$out" 2>&1 &
pid=$!
"$ipcpeer" send --type 4000 --id 4001 --file "$root/start.bin" >/dev/null
report 1084 60

# 20 records a second for 8 s.
sent=0
next=$(date +%s%N)
while [ "$sent" -lt 160 ]; do
  "$ipcpeer" send --type 4000 --id 4042 --file "$root/udata.bin" >/dev/null || fail "cannot send 4042"
  sent=$((sent + 1))
  next=$((next + 50000000))
  now=$(date +%s%N)
  [ "$now" -lt "$next" ] && sleep "$(printf '0.%09d' $((next - now)))"
done
echo "ok: $sent records sent"
"$ipcpeer" send --type 4000 --id 4002 --file "$root/start.bin" >/dev/null
report 1085 60

front_file() { found=$(ls "$root/mnt/mmc/Normal" 2>/dev/null | grep '_FO_N\.avi$' | head -1) || true; [ -n "$found" ]; }
wait_for 20 front_file || fail "no front file in Normal: $(ls "$root/mnt/mmc/Normal" 2>/dev/null | tr '\n' ' ')"
avi=$root/mnt/mmc/Normal/$found
echo "ok: $found"

# One data chunk per record, with the values sent.
samples=$("$probe" samples "$avi" 4807.038 1131.0 6 43) || fail "cannot read the data chunks"
echo "ok: $samples"
count=$(echo "$samples" | awk '{print $2}')
matching=$(echo "$samples" | awk '{print $4}')
[ "$count" -ge 140 ] && [ "$count" -le 170 ] || fail "$count data chunks, not about 160"
[ "$matching" = "$count" ] || fail "only $matching of $count chunks hold the values sent"

# The line in the frame 5 s in, where the media set-up placed it.
placed=$(grep -a 'Media Init - ch0 font:' "$out" | head -1) || true
[ -n "$placed" ] || fail "the media set-up logged no font line position"
x=$(echo "$placed" | sed -n 's/.* size:\([0-9]*\), x:\([0-9]*\), y:\([0-9]*\).*/\2/p')
y=$(echo "$placed" | sed -n 's/.* size:\([0-9]*\), x:\([0-9]*\), y:\([0-9]*\).*/\3/p')
size=$(echo "$placed" | sed -n 's/.* size:\([0-9]*\), x:.*/\1/p')
ffmpeg -v error -ss 5 -i "$avi" -map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt gray "$root/frame.raw" ||
  fail "ffmpeg could not decode the frame 5 s in"
stamp=${found%%_FO_N.avi}
base=$(date -u -d "${stamp:0:4}-${stamp:4:2}-${stamp:6:2} ${stamp:9:2}:${stamp:12:2}:${stamp:15:2}" +%s)
texts=()
for d in 4 5 6; do
  texts+=("Kestro TZ84 V1.00.003 $(date -u -d "@$((base + d))" +%Y%m%d-%Hh%Mm%Ss) 043km/h 12.40V MIC ON  1CH STD")
done
"$probe" text "$root/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf" "$size" "$x" "$y" 1920 1080 "$root/frame.raw" \
  "${texts[@]}" || fail "the overlay line does not show in the frame"
# The dark picture elsewhere: the same line 200 pixels lower is not there.
if "$probe" text "$root/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf" "$size" "$x" "$((y + 200))" 1920 1080 \
  "$root/frame.raw" "${texts[1]}"; then
  fail "the frame is bright where no line is drawn"
fi

kill -TERM "$pid"
wait "$pid" || true
pid=
echo "PASS"
