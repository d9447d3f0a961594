#!/usr/bin/env bash
# The capture path on a simulated board: camera 0 in motion through a queue
# into a file sink of 10 frames; then a clip made by ffmpeg placed on camera
# 0, whose frames the sink gets scaled to 640x480, in a loop.
# usage: pvx_camera_acceptance.sh BINDIR LIBDIR
set -euo pipefail
bin=$(cd "$1" && pwd)
lib=$(cd "$2" && pwd)
. "$(dirname "$0")/pvx_board.sh" camera
for p in pvxv4l2src pvxfilesink pvxfakefilter; do install -m 0755 "$lib/$p.so" "$root/mnt/userdata/pvx/$p.so"; done
[ -f "$root/dev/video0" ] || fail "the board has no /dev/video0"
run() { BB_ROOT=$root PVX_PLGCACHE_PATH=/mnt/userdata/pvx "$bin/pvxcamrun" run /dev/video0 640 480 NV21 10 "$1" >>"$work/run.log" 2>&1; }

# 1. The scene: 10 frames of 460,800 bytes whose block codes count up.
"$bin/boardsim" ctl --root "$root" camera 0 motion >/dev/null || fail "camera 0 motion"
run /mnt/mmc/motion.yuv || fail "the capture did not finish"
size=$(stat -c %s "$root/mnt/mmc/motion.yuv")
[ "$size" = 4608000 ] || fail "motion.yuv has $size bytes"
"$bin/pvxcamrun" codes "$root/mnt/mmc/motion.yuv" 640 480 >"$work/codes"
prev=-1
while read -r code; do
  [ "$code" -gt "$prev" ] || fail "block codes do not count up: $(tr '\n' ' ' <"$work/codes")"
  prev=$code
done <"$work/codes"
[ "$(wc -l <"$work/codes")" = 10 ] || fail "not 10 codes"

# 2. A five-frame clip, scaled to 640x480 frame by frame, in a loop.
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -frames:v 5 -pix_fmt yuv420p "$work/clip.y4m" ||
  fail "ffmpeg made no clip"
(cd "$work" && "$bin/boardsim" ctl --root "$root" camera 0 clip clip.y4m >/dev/null) || fail "camera 0 clip"
[ -f "$root/sim/camera0.y4m" ] || fail "the clip is not on the board"
ffmpeg -v error -i "$work/clip.y4m" -vf scale=640:480:flags=bilinear -pix_fmt nv21 -f rawvideo "$work/ref.yuv" ||
  fail "ffmpeg did not scale the clip"
run /mnt/mmc/clip.yuv || fail "the clip capture did not finish"
"$bin/pvxcamrun" compare "$root/mnt/mmc/clip.yuv" "$work/ref.yuv" 640 480 >"$work/compare"
[ "$(wc -l <"$work/compare")" = 10 ] || fail "not 10 clip frames"
prev=
while read -r _ _ index diff; do
  awk -v d="$diff" 'BEGIN { exit !(d < 4) }' || fail "a frame differs from its clip frame by $diff: $(cat "$work/compare")"
  if [ -n "$prev" ] && [ "$index" != $(((prev + 1) % 5)) ]; then
    grep -q "frames dropped" "$work/run.log" || fail "clip frames out of order: $(cat "$work/compare")"
  fi
  prev=$index
done <"$work/compare"

# Off again: the scene comes back.
"$bin/boardsim" ctl --root "$root" camera 0 clip off >/dev/null || fail "camera 0 clip off"
[ ! -f "$root/sim/camera0.y4m" ] || fail "the clip stayed"
echo "pvx camera acceptance: passed"
