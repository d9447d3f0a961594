#!/usr/bin/env bash
# The camera tools by hand on a simulated board. Stage "frame" (the
# default): grabview without values writes its INI file and shows its usage;
# grabstore dumps ten NV21 frames of camera 0 and ends on Ctrl-C. Stage
# "grabencode": 30 frames of camera 0 coded as H.264 of 1280x720 into
# out.264, then Ctrl-C; ffprobe reads the file.
# usage: camtool_acceptance.sh BINDIR LIBDIR WAIT_FOR_SH [frame|grabencode]
set -euo pipefail
bin=$(cd "$1" && pwd)
lib=$(cd "$2" && pwd)
# shellcheck source=/dev/null
source "$3"
R=$(mktemp -d "${TMPDIR:-/tmp}/bb_camtool_XXXXXX")
work=$(mktemp -d "${TMPDIR:-/tmp}/bb_camtool_work_XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  if [ -n "${KEEP_BOARD:-}" ]; then echo "board root kept: $R, working folder $work" >&2; return 0; fi
  rm -rf "$R" "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}
# libx265 keeps blocks to the end of a sanitized process.
echo "leak:libx265.so" >"$work/lsan.supp"
export LSAN_OPTIONS=suppressions=$work/lsan.supp

"$bin/boardsim" init "$R" >/dev/null || fail "boardsim init"
mkdir -p "$R/mnt/userdata/pvx"
while read -r so; do
  [ -n "$so" ] && install -m 0755 "$lib/$so" "$R/mnt/userdata/pvx/$so"
done <"$lib/pvxplugins.list"
export PVX_PLGCACHE_PATH=/mnt/userdata/pvx
cd "$work"
sigint_caught() { (( (0x$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0) >> 1) & 1 )); }

if [ "${4:-frame}" = grabencode ]; then
  command -v ffprobe >/dev/null || fail "ffprobe is needed (package ffmpeg)"
  probe() {
    ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames \
      -of default=noprint_wrappers=1 out.264 2>/dev/null
  }
  has_30_frames() { probe | grep -qx "nb_read_frames=30"; }
  cp "$bin/grabencode" .
  BB_ROOT=$R ./grabencode 1 /dev/video0 1280 720 30 3 6 1 2 30 out.264 >grabencode.out 2>&1 &
  pid=$!
  wait_for 90 sigint_caught || fail "grabencode did not come to run"
  wait_for 90 has_30_frames || fail "out.264 did not reach 30 frames: $(probe | tr '\n' ' ')"
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "grabencode ended with $status"
  got=$(probe | sort | tr '\n' ' ')
  [ "$got" = "codec_name=h264 height=720 nb_read_frames=30 width=1280 " ] || fail "ffprobe: $got"
  echo "camtools grabencode acceptance: passed"
  exit 0
fi

# 1. Without values and without its INI file.
cp "$bin/grabview" .
status=$(BB_ROOT=$R ./grabview >grabview.out 2>&1; echo $?)
[ "$status" = 0 ] || fail "grabview without values ended with $status"
grep -qF "[./grabview.ini] INI file create!!!" grabview.out || fail "no INI file create line"
grep -qF "Usage:" grabview.out || fail "no usage"
expected=$(printf '%s\t=\t%s\n' total_channel 1; echo "[ch0]"
  printf '%s\t=\t%s\n' device /dev/video0 width 2560 height 1440 fps 30 buffers 3 pixelformat 6 wdr 0 \
    dump_count 0 dump_path 0 disp_x 0 disp_y 0 disp_w 800 disp_h 480 zorder 1)
[ "$(cat grabview.ini)" = "$expected" ] || fail "grabview.ini is: $(cat grabview.ini)"

# 2. Ten frames of 640x480 NV21, then Ctrl-C once the tool runs.
cp "$bin/grabstore" .
BB_ROOT=$R ./grabstore 1 /dev/video0 0 0 640 480 30 3 6 10 out.yuv >grabstore.out 2>&1 &
pid=$!
size_is() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }
wait_for 90 sigint_caught || fail "grabstore did not come to run"
wait_for 90 size_is out.yuv 4608000 || fail "out.yuv did not reach 10 frames"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "grabstore ended with $status"
[ "$(stat -c %s out.yuv)" = 4608000 ] || fail "out.yuv has $(stat -c %s out.yuv) bytes"
[ -f grabstore.txt ] || fail "no grabstore.txt beside out.yuv"
grep -q "^plugin pvxfilesink vsink_00" grabstore.txt || fail "grabstore.txt: $(cat grabstore.txt)"
echo "camtool frame acceptance: passed"
