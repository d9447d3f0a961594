#!/usr/bin/env bash
# The driver-monitoring plug-in end to end on a simulated board: the kit's
# dictionaries installed on the card, a rendered 640x480 10 fps clip on
# camera 0 (3 s eyes open, 3 s closed, 3 s looking 25 degrees left, 12 s
# without a face), dsmprobe through the real kit for the clip's length.
# usage: gazewatch_acceptance.sh BINDIR LIBDIR
set -euo pipefail
bin=$(cd "$1" && pwd)
lib=$(cd "$2" && pwd)
. "$(dirname "$0")/../../platform/pvxplugins/tests/pvx_board.sh" gazewatch
for p in pvxv4l2src.so libgazewatch.so; do install -m 0755 "$lib/$p" "$root/mnt/userdata/pvx/$p"; done

"$bin/boardsim" ctl --root "$root" dms install >/dev/null || fail "dms install"
for f in detect parts gaze feature; do
  [ -s "$root/mnt/mmc/dms/PFID_dict_${f}_dms.bin" ] || fail "no $f dictionary on the card"
done
"$bin/facegen" clip --size 640x480 --fps 10 --script "open 3; closed 3; yaw -25 3; none 12" -o "$work/clip.y4m" \
  >"$work/facegen.log" || fail "facegen made no clip"
(cd "$work" && "$bin/boardsim" ctl --root "$root" camera 0 clip clip.y4m >/dev/null) || fail "camera 0 clip"

BB_ROOT=$root PVX_PLGCACHE_PATH=/mnt/userdata/pvx JNX_TRACE=gazewatch:1 \
  "$bin/dsmprobe" --device /dev/video0 --size 640x480 --fps 10 --frames 210 >"$work/run.log" 2>&1 ||
  fail "dsmprobe did not analyse the clip"

# The most frequent state of each segment (by the camera's frame number, the
# clip's picture), and the frames without a face before the re-initialisation.
awk '
  /^frame / { seq = $2 % 210; st = $6
              seg = seq < 30 ? "open" : seq < 60 ? "closed" : seq < 90 ? "left" : "none"
              n[seg " " st]++; total[seg]++; if (!reinit && st == 255) faceless++; next }
  /frames without a face: the kit starts again/ { if (!reinit) { reinit = 1; before = faceless } }
  END {
    split("open closed left none", segs, " ")
    for (i = 1; i <= 4; i++) {
      best = ""; bn = -1
      for (k in n) { split(k, p, " "); if (p[1] == segs[i] && n[k] > bn) { bn = n[k]; best = p[2] } }
      printf "%s %s %d %d\n", segs[i], best, bn, total[segs[i]]
    }
    printf "reinit %d %d\n", reinit, before
  }' "$work/run.log" >"$work/summary"
cat "$work/summary"
check() { grep -qx "$1 $2 [0-9]* [0-9]*" "$work/summary" || fail "segment $1: the most frequent state is not $2: $(cat "$work/summary")"; }
check open 0
check closed 7
check left 1
check none 255
read -r _ reinit before < <(grep '^reinit' "$work/summary")
[ "$reinit" = 1 ] || fail "no re-initialisation after the face left"
# The trace comes on the 90th face-less frame, before its own line.
[ "$((before + 1))" -ge 90 ] || fail "re-initialised after only $((before + 1)) frames without a face"
echo "gazewatch acceptance: passed"
