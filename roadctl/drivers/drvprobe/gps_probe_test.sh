#!/bin/bash
# The GPS driver on a simulated board through drvprobe: the receiver plays a
# track on its pseudo-terminal; the driver connects (240), receives (243),
# asks for the clock (244) in that order, its getters show the longitude
# growing, and the receiver got one CFG-NMEA.
set -u
probe=$1 boardsim=$2 gpsdir=$3
. "$(dirname "$0")/probe_board.sh" gps
out=$root.probe.out
ctl gps track "$gpsdir/drive_loop.csv"
"$probe" --root "$root" gps --enable --power 1,2 --getters --for 20 >"$out" 2>&1 ||
  { echo "drvprobe: exit $?"; fail=1; }
order=$(grep -oE '^post 24[0-4]' "$out" | uniq | tr '\n' ' ')
[ "$order" = "post 240 post 243 post 244 " ] || { echo "posts in order: $order"; fail=1; }
# The longitudes of the getters while receiving: they grow.
lons=$(sed -n 's/^getters gps state=2 fix=[0-9.]*,\([0-9.]*\) .*/\1/p' "$out")
[ "$(echo "$lons" | wc -w)" -ge 3 ] || { echo "fewer than 3 getters while receiving"; fail=1; }
echo "$lons" | awk 'NR == 1 { first = $1 } END { exit !(NR >= 3 && $1 > first) }' ||
  { echo "the longitude did not grow: $lons"; fail=1; }
answer=$("$boardsim" ctl --root "$root" gps)
echo "$answer" | grep -q '"CFG-NMEA":1[,}]' || { echo "CFG-NMEA not received once: $answer"; fail=1; }
[ "$fail" -eq 0 ] || cat "$out"
exit "$fail"
