#!/bin/bash
# The battery driver in real time on a simulated board, through drvprobe with
# the power hold raised: the getters show the supply and the system voltage;
# the ignition off is posted after its second, the supply cut at once; a
# 24 V supply gives a 24 V system.
set -u
probe=$1 boardsim=$2
. "$(dirname "$0")/probe_board.sh" battery
now() { date +%s.%N; }
# posted_within FILE LINE LO HI COMMAND...: LINE (printed with --times) shows
# LO s or more after the control command was sent and at most HI s after it
# was done (the simulator applies it before it answers).
posted_within() {
  local file=$1 line=$2 lo=$3 hi=$4 before after at
  shift 4
  before=$(now)
  ctl "$@"
  after=$(now)
  wait_line "$file" "$line" 10 || return 1
  at=$(grep -F -- "$line" "$file" | head -n 1 | sed -n 's/.* at=\([0-9.]*\)$/\1/p')
  awk -v b="$before" -v a="$after" -v t="$at" -v lo="$lo" -v hi="$hi" \
    'BEGIN { exit !(t != "" && t - b >= lo && t - a <= hi) }' ||
    { echo "\"$line\" at $at: sent at $before, done at $after; not $lo-$hi s"; fail=1; }
}
# getters_show FILE VOLTS TYPE: a getters line with the voltage within 0.1 V and the type.
getters_show() {
  awk -v v="$2" -v t="$3" '/^getters battery ready=1 / {
      for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
      if (f["type"] == t && f["voltage"] >= v - 0.1 && f["voltage"] <= v + 0.1) found = 1
    } END { exit !found }' "$1"
}

out=$root.12.out
ctl supply 12.0
"$probe" --root "$root" battery --enable --hold --getters --times --for 15 >"$out" 2>&1 &
pid=$!
wait_line "$out" "System voltage decision - 12, low voltage:12.0" 30
wait_for 30 getters_show "$out" 12.0 12 || { echo "no getters with 12.0 V, type 12"; cat "$out"; fail=1; }
grep -q "post 23[4-8]" "$out" && { echo "a post before anything changed"; cat "$out"; fail=1; }

# More than the driver's 1000 ms of passes.
posted_within "$out" "post 237 APP_MSG_ID_UI_BATTERY_ACC_OUT" 1.0 2.5 acc off
grep -qF "[EVENT] ACC - OUT" "$out" || { echo "no ACC OUT banner"; fail=1; }
posted_within "$out" "post 238 APP_MSG_ID_UI_BATTERY_DC_OUT" 0 0.5 supply cut
grep -qF "[EVENT] DC - OUT(DRIVE)" "$out" || { echo "no DC OUT banner"; fail=1; }
wait "$pid"; pid=
[ "$(grep -c "post 238" "$out")" = 1 ] || { echo "238 posted more than once"; cat "$out"; fail=1; }

out=$root.24.out
ctl supply 24.5
"$probe" --root "$root" battery --enable --hold --getters --for 3 >"$out" 2>&1
grep -qF "System voltage decision - 24, low voltage:24.0" "$out" || { echo "no 24 V decision"; cat "$out"; fail=1; }
getters_show "$out" 24.5 24 || { echo "no getters with 24.5 V, type 24"; cat "$out"; fail=1; }

"$probe" --root "$root" battery --record-mode sideways --for 1 >/dev/null 2>&1 && { echo "bad record mode accepted"; fail=1; }
"$probe" --root "$root" --manager --hold --for 1 >/dev/null 2>&1 && { echo "--hold with --manager accepted"; fail=1; }
exit $fail
