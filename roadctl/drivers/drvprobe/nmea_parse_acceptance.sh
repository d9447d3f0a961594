#!/bin/bash
# The GPS driver's parsing of the project's drive file and of the file of
# malformed sentences: one line per read, the last a count; every fault
# rejected with its reason and no fix taken from it.
set -u
probe=$1 boardsim=$2 gpsdir=$3
B=$(mktemp -d "${TMPDIR:-/tmp}/nmea_parse.XXXXXX")
out=$B.out
fail=0
finish() { rm -rf "$B" "$out"; }
trap finish EXIT
has() { grep -qE -- "$1" "$out" || { echo "missing: $1"; fail=1; }; }

"$boardsim" init "$B" >/dev/null || { echo "no board root"; exit 1; }

"$probe" --root "$B" gps-parse <"$gpsdir/drive_loop.nmea" >"$out" 2>&1 || { echo "drive loop: exit $?"; fail=1; }
has '^RMC 09:05:00 V 0\.00000 0\.00000 0 km/h$'
# The first fix: the RMC after the first GSA of a 3D fix.
has '^RMC 09:05:06 A 37\.56650 126\.9746[0-9] 0 km/h$'
has '^RMC 09:05:3[0-9] A 37\.5665[0-9] 126\.9[78][0-9]{3} 72 km/h$'
has '^GSA 1 100\.0$'
has '^GSA 3 1\.2$'
has '^GSV total=8 mean=[0-9]+ best=(2[0-9]|3[0-9]|4[0-5])$'
has '^720 reads, 180 RMC, 0 rejected$'
grep -q 'rejected (' "$out" && { echo "a drive-loop read was rejected"; fail=1; }
[ "$fail" -eq 0 ] || cat "$out"

"$probe" --root "$B" gps-parse <"$gpsdir/malformed.nmea" >"$out" 2>&1 || { echo "malformed: exit $?"; fail=1; }
for reason in "bad checksum" "no checksum" "truncated" "too long" "non-ASCII" "no comma"; do
  has "^rejected: $reason$"
done
has 'NMEA rejected \(bad checksum\): "\$GPRMC,090530'
has ' 0 RMC, '
reads=$(grep -ac '^\$' "$gpsdir/malformed.nmea")
[ "$(grep -c '^rejected: ' "$out")" -eq "$reads" ] || { echo "not every fault rejected"; fail=1; }
has "^$reads reads, 0 RMC, $reads rejected$"
[ "$fail" -eq 0 ] || cat -v "$out"
exit "$fail"
