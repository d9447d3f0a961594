#!/bin/bash
# The speed-camera warnings on a simulated board through drvprobe: the sample
# camera database made with camdb, the receiver drives past its fixed camera;
# the database opens, the camera is shown (246), updated (247) and gone (248)
# in that order, and the prompts play on, far or near, limit 60, pass.
set -u
probe=$1 boardsim=$2 camdb=$3 source=$4
. "$(dirname "$0")/probe_board.sh" cyclops
out=$root.probe.out
"$camdb" make -o "$root/mnt/userdata/speedcam_e.bin" --csv "$source/libcamwarn/samples/cameras.csv" ||
  { echo "camdb make failed"; exit 1; }
ctl gps track "$source/sim/gps/pass_camera.csv"
BB_DEBUG_CYCLOPS=0 "$probe" --root "$root" gps --enable --power 1,2 --cyclops 1,1,80 --for 40 >"$out" 2>&1 ||
  { echo "drvprobe: exit $?"; fail=1; }
grep -q "DB Open Success!" "$out" || { echo "no \"DB Open Success!\""; fail=1; }
posts=$(grep -oE '^post 24[678]' "$out" | uniq | tr '\n' ' ')
[ "$posts" = "post 246 post 247 post 248 " ] || { echo "camera posts in order: $posts"; fail=1; }
# The camera of the sample: type 0, limit 60, 38 knots.
grep -qE '^post 246 .* \{0, 60, 38, 0, [0-9]+\}' "$out" || { echo "SHOW without the camera's record"; fail=1; }
wav=/mnt/blackbox/res/rova_no_lcd_e/cyclops/wav/meters
plays=$(sed -n 's/.*"argv":\["aplay","-twav",".*\/cyclops\/wav\/meters\/\([a-z_0-9]*\)\.wav"\]}/\1/p' \
  "$root/sim/calls.jsonl" | tr '\n' ' ')
case "$plays" in
  "on speed_1 speed_60 pass " | "speed speed_60 pass ") ;;
  *) echo "prompts played: $plays"; fail=1 ;;
esac
grep -q "\"$root$wav/pass.wav\"" "$root/sim/calls.jsonl" || { echo "pass.wav not played from $wav"; fail=1; }
[ "$fail" -eq 0 ] || cat "$out"
exit "$fail"
