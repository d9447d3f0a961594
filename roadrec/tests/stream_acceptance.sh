#!/usr/bin/env bash
# The phone's streams from the running recorder on a simulated board: live
# view of the front read with ffprobe over RTSP on the published port, its
# stop, a finished recording streamed whole, and a file off the cards refused.
# usage: stream_acceptance.sh ROADREC IPCPEER BOARDSIM SUPPRESSIONS
set -euo pipefail
roadrec=$1
ipcpeer=$2
boardsim=$3
export LSAN_OPTIONS=suppressions=$4:fast_unwind_on_malloc=0

. "$(dirname "$0")/acceptance_lib.sh"
export GST_REGISTRY_1_0=$root/gst-registry.bin

"$boardsim" init "$root" >/dev/null || fail "cannot lay out the board root"
"$ipcpeer" init || fail "cannot make the queues"

# The small record with 4-second drive files on the first card.
small_record "$root/start.bin" 9.99
perl -e '
  open(my $f, "+<", $ARGV[0]) or die;
  binmode $f;
  seek($f, 376, 0); print $f pack("V", 4000); # drive file duration, ms
  seek($f, 428, 0); print $f pack("V", 50);   # first card: drive share
  seek($f, 460, 0); print $f chr(1);          # first card: Normal enabled
  close $f;' "$root/start.bin"

# stream_info FILE MOUNT PATH NAME: a StreamInfo on port 9010 of wlan0, video 1.
stream_info() {
  perl -e '
    my $r = "\0" x 480;
    substr($r, 32, 4) = pack("V", 9010);
    substr($r, 36, 5) = "wlan0";
    substr($r, 52, length $ARGV[0]) = $ARGV[0];
    substr($r, 68, length $ARGV[1]) = $ARGV[1];
    substr($r, 164, length $ARGV[2]) = $ARGV[2];
    substr($r, 272, 4) = pack("V", 1);
    print $r;' "$2" "$3" "$4" >"$1"
}

# ready N: waits for the N-th answer line of the streaming mailbox.
answers_at_least() { [ "$(grep -c 'NET ready status' "$out")" -ge "$1" ]; }
ready() { wait_for 30 answers_at_least "$1" || fail "no answer $1"; }
url() { echo "rtsp://$(cat "$root/sim/net/tcp/9010")$1"; }
probe() { timeout -k 5 60 ffprobe -v error -rtsp_transport tcp "$@"; }

"$roadrec" >>"$out" 2>&1 &
pid=$!
"$ipcpeer" send --type 4000 --id 4001 --file "$root/start.bin"
started=
for _ in $(seq 20); do
  line=$("$ipcpeer" recv --type 1000 --timeout 5 --file "$root/report.bin") || fail "no report after the start"
  case "$line" in *" id=1084 "*) started=1; break ;; esac
done
[ -n "$started" ] || fail "the start was not reported"

echo "== live view"
stream_info "$root/live.bin" /live "" ""
"$ipcpeer" send --type 8000 --id 8000 --file "$root/live.bin" >/dev/null
ready 1
grep -q "NET ready status (0)" "$out" || fail "the live start failed"
got=$(probe -show_entries stream=codec_name,width,height -of csv=p=0 "$(url /live)") || fail "ffprobe reads no live view"
echo "live: $got"
[ "$got" = "h264,320,240" ] || fail "live view is $got"
live_url=$(url /live)

echo "== stop"
"$ipcpeer" send --type 8000 --id 8001 >/dev/null
ready 2
[ ! -e "$root/sim/net/tcp/9010" ] || fail "the port is still published"
if probe -show_entries stream=codec_name "$live_url" >/dev/null 2>&1; then fail "the stopped stream still answers"; fi

echo "== recorded file"
finished() { ls "$root/mnt/mmc/Normal" | grep -q '_FO_N\.avi$'; }
wait_for 30 finished || fail "no finished recording: $(ls "$root/mnt/mmc/Normal")"
name=$(ls "$root/mnt/mmc/Normal" | grep '_FO_N\.avi$' | head -1)
want=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 \
  "$root/mnt/mmc/Normal/$name")
stream_info "$root/vod.bin" /vod /mnt/mmc/Normal "$name"
"$ipcpeer" send --type 8000 --id 8002 --file "$root/vod.bin" >/dev/null
ready 3
[ "$(grep -c 'NET ready status (0)' "$out")" -eq 3 ] || fail "the file start failed"
got=$(probe -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$(url /vod)") ||
  fail "ffprobe reads no file stream"
echo "$name: $got packets streamed, $want in the file"
[ "$got" = "$want" ] || fail "$got packets of $want"
"$ipcpeer" send --type 8000 --id 8003 >/dev/null
ready 4

echo "== a file off the cards"
stream_info "$root/bad.bin" /vod /mnt/userdata sysenv.dat
"$ipcpeer" send --type 8000 --id 8002 --file "$root/bad.bin" >/dev/null
ready 5
grep -q "VOD start fail" "$out" || fail "no VOD start fail line"
[ ! -e "$root/sim/net/tcp/9010" ] || fail "something listens on 9010"

kill -TERM "$pid"
wait "$pid" || true
pid=
echo "PASS"
