#!/usr/bin/env bash
# The media plug-ins on a simulated board: camera 0 through the H.264
# encoder (1280x720) and a tee into a file sink of 30 frames and the stream
# sink on eth0 (mapped to the host's loopback), whose packets a receiver
# joins; then a display sink run and the panel shot with its picture.
# usage: pvx_media_acceptance.sh BINDIR LIBDIR
set -euo pipefail
bin=$(cd "$1" && pwd)
lib=$(cd "$2" && pwd)
. "$(dirname "$0")/pvx_board.sh" media
while read -r so; do
  [ -n "$so" ] && install -m 0755 "$lib/$so" "$root/mnt/userdata/pvx/$so"
done <"$lib/pvxplugins.list"
echo "eth0 lo" >"$root/sim/net.ifmap"
media() { BB_ROOT=$root PVX_PLGCACHE_PATH=/mnt/userdata/pvx "$bin/pvxmediarun" "$@" 2>>"$work/run.log"; }

# 1. Encoder, tee, file and stream.
rc=0
media stream eth0 30 /mnt/mmc/out.264 "$work/received.264" >"$work/stream.out" || rc=$?
[ "$rc" = 0 ] || [ "$rc" = 3 ] || fail "the stream run failed ($rc): $(cat "$work/stream.out")"
facts=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$root/mnt/mmc/out.264") ||
  fail "ffprobe cannot read out.264"
[ "$facts" = "h264,1280,720,30" ] || fail "out.264 is $facts, not h264,1280,720,30"
if [ "$rc" = 3 ]; then
  echo "stream sink check skipped: no CAP_NET_RAW for raw packet sockets here"
else
  grep -q " 0 gaps" "$work/stream.out" || fail "the receiver saw gaps: $(cat "$work/stream.out")"
  cmp -s "$root/mnt/mmc/out.264" "$work/received.264" || fail "the receiver got other bytes than the file"
fi

# 2. The display sink's picture in its rectangle of the panel.
media display 5 200 120 400 240 >/dev/null || fail "the display sink showed nothing"
"$bin/boardsim" ctl --root "$root" display shot "$work/shot.jpg" >/dev/null || fail "display shot"
read -r _ inside _ outside < <("$bin/pvxmediarun" shotcheck "$work/shot.jpg" 200 120 400 240) ||
  fail "the shot cannot be read"
awk -v i="$inside" -v o="$outside" 'BEGIN { exit !(i > 40 && o < 8) }' ||
  fail "the shot is $inside inside and $outside outside the rectangle"
echo "pvx media acceptance: passed"
