#!/usr/bin/env bash
# A stand-alone drive start with one rear camera in a fresh board root: the
# pipeline's level-3 log shows the media block of the two channels as the
# recorder library receives it, the recorder starts, and SIGTERM ends the
# program cleanly.
# usage: vvr_acceptance.sh ROADREC IPCPEER BOARDSIM
set -euo pipefail
roadrec=$1
ipcpeer=$2
boardsim=$3

. "$(dirname "$0")/acceptance_lib.sh"

"$boardsim" init "$root" >/dev/null || fail "cannot lay out the board root"
# The pipeline runs for real: small pictures keep it light.
echo 8 >"$root/sim/camera.downscale"
"$ipcpeer" init || fail "cannot make the queues"

BB_DEBUG_RECORD_VVR=3 "$roadrec" -r0 -c1 >"$out" 2>&1 &
pid=$!
wait_for 10 grep -q '^\[RECORD-VVR\] ISPSetConfig type:' "$out" || true
grep -q '^\[RECORD-VVR\] ISPSetConfig type:0, path:/mnt/blackbox/bin/isp-ini/linear/isp_normal.ini$' "$out" ||
  fail "the start did not set the pipeline up"

expect() {
  grep -qF -- "$1" "$out" || fail "missing: $1"
  echo "ok: $1"
}
expect '[RECORD-VVR] RECORD_VVR_Init - End'
expect '[RECORD-VVR] << FRONT(1920X1080)(1920X1080) FPS:30(30) ENC:1(1) GOP:30 P:0 >>'
expect '[RECORD-VVR] << REAR1(1920X1080)(1920X1080) FPS:30(30) ENC:1(1) GOP:30 P:0 >>'
expect '[RECORD-VVR] VvrMediaConfig totalvideo:2, f4:1, f8:1'
expect '[RECORD-VVR] VvrMediaConfig.channels[0] dev:/dev/video0, dispdev:/dev/video1, capture:1920x1080, encode:1920x1080, preview:800x480, channel:0, bitrate:7000000, f52:20, f56:52, f60:3, f64:50, buffers:6/5, fps:30, encfps:1, gop:30, gopOverride:0, format:NV21/H264'
expect '[RECORD-VVR] VvrMediaConfig.channels[0] f624:0, codecClock:312, codecTrick:1, f640:1, jpeg:0/0/1, f668:70, textoverlay:1, text:-, font:on, opd:-, f692:1, lane:on, f704:1, stopngo:on, ispDebugMode:0, opdPath:-, f1124:1, frontWDR:0'
expect '[RECORD-VVR] VvrMediaConfig.channels[1] dev:/dev/video2, dispdev:/dev/video3, capture:1920x1080, encode:1920x1080, preview:800x480, channel:1, bitrate:5000000, f52:30, f56:45, f60:3, f64:50, buffers:6/4, fps:30, encfps:1, gop:30, gopOverride:0, format:NV21/H264'
expect '[RECORD-VVR] VvrMediaConfig.channels[1] f624:2, codecClock:312, codecTrick:1, f640:1, jpeg:0/0/1, f668:80, textoverlay:1, text:-, font:on, opd:-, f692:0, lane:-, f704:0, stopngo:-, ispDebugMode:0, opdPath:-, f1124:0, frontWDR:0'
expect '[RECORD-VVR] VvrMediaConfig.audio device:default, f4:2400, rate:16000, bits:16, channels:1, bitrate:256000, f24:1, f28:0, dump:on, f36:0, f40:20, f44:54080'
expect '[RECORD-VVR] Media Init - ch1 font:/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf, size:20, x:469, y:4, direct:1'
expect '[RECORD-VVR] Media Init - End'
wait_for 10 file_has "$out" '[RECORD-VVR] Start - End' || true
expect '[RECORD-VVR] Recordparam.storage[0].startrtype:1'
expect '[RECORD-VVR] Start - End'
grep -q 'PVXBB_SetMedia failed' "$out" && fail "the library refused the media block"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status"
expect '[RECORD-VVR] DeInit - End'
echo "PASS"
