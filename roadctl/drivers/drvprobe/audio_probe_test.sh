#!/bin/bash
# The prompt player in real time on a simulated board, through drvprobe: two
# prompts at volume 80 play in their order through the aplay stand-in, each
# paced to its length; the speaker keeps the prompts' level (unmuted: no
# TempMute), and the played files last as long as the prompts and are not
# silent. With the speaker at 0 the level is 0 again afterwards, and the
# prompts still sounded.
set -u
probe=$1 boardsim=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/audioprobe.XXXXXX")
out=$root.out
fail=0
finish() {
  "$boardsim" down --root "$root" >/dev/null 2>&1
  rm -rf "$root" "$out"
}
trap finish EXIT
"$boardsim" up --root "$root" >/dev/null || { echo "board did not come up"; exit 1; }
ctl() { "$boardsim" ctl --root "$root" "$@"; }
check() {
  local what=$1
  shift
  "$@" || { echo "FAIL: $what"; fail=1; }
}
prompts=/mnt/blackbox/res/rova_no_lcd_e/wav
# Tones of 400 ms in place of the laid-out start_system (0) and start_drive (4).
for name in start_system start_drive; do
  ctl wav $prompts/$name.wav 400 440 >/dev/null || { echo "cannot write $name"; exit 1; }
done

# ---- the speaker at its start (50, unmuted)
"$probe" --root "$root" audio --play 0,4 --volume 80 --for 5 >"$out" 2>&1 || { echo "drvprobe failed"; cat "$out"; exit 1; }
calls=$(grep '"name":"aplay"' "$root/sim/calls.jsonl")
want="{\"name\":\"aplay\",\"argv\":[\"aplay\",\"-twav\",\"$root$prompts/start_system.wav\"]}
{\"name\":\"aplay\",\"argv\":[\"aplay\",\"-twav\",\"$root$prompts/start_drive.wav\"]}"
check "two aplay calls, start_system first" [ "$calls" = "$want" ]
sounds=$(grep '"src":"sound"' "$root/sim/events.jsonl")
check "two sound events" [ "$(echo "$sounds" | grep -c .)" = 2 ]
check "both done, 400 ms each, in order" \
  [ "$(echo "$sounds" | sed -n 's/.*wav\/\([a-z_]*\)\.wav",.*"ms":\([0-9]*\),.*"end":"\([a-z]*\)".*/\1 \2 \3/p' | tr '\n' ' ')" = "start_system 400 done start_drive 400 done " ]
# Paced at real time: the second prompt ends its 400 ms after the first (a
# loose bound, so that a busy machine's late event cannot fail it).
gap=$(echo "$sounds" | sed -n 's/^{"t":\([0-9.]*\),.*/\1/p' | awk 'NR==1{a=$1} NR==2{printf "%.3f", $1-a}')
echo "gap between the prompts' ends: ${gap} s"
check "the second prompt ended later, paced" awk -v g="$gap" 'BEGIN { exit !(g >= 0.1) }'
check "lineout volume 24 afterwards" bash -c "\"$boardsim\" ctl --root \"$root\" mixer | grep -q '\"lineout volume\":{\"value\":24,'"
files=$(ctl sound files)
echo "$files"
check "two played files of 400 ms, not silent" \
  [ "$(echo "$files" | grep -o '"ms":400,"peak":[1-9]' | grep -c .)" = 2 ]

# ---- the speaker at 0: muted, the prompts at their temporary volume
"$probe" --root "$root" audio --speaker 0 --play 0,4 --volume 80 --for 5 >"$out" 2>&1 || { echo "drvprobe failed"; cat "$out"; exit 1; }
check "four sound events" [ "$(grep -c '"src":"sound".*"end":"done"' "$root/sim/events.jsonl")" = 4 ]
check "lineout volume 0 afterwards" bash -c "\"$boardsim\" ctl --root \"$root\" mixer | grep -q '\"lineout volume\":{\"value\":0,'"
files=$(ctl sound files)
echo "$files"
check "the muted speaker's plays are not silent" \
  [ "$(echo "$files" | grep -o '"ms":400,"peak":[1-9]' | grep -c .)" = 4 ]
[ $fail -eq 0 ] || { echo "--- drvprobe"; cat "$out"; echo "--- events"; grep -v '"gpio"' "$root/sim/events.jsonl"; }
exit $fail
