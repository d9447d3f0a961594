#!/bin/bash
# roadlink on a simulated board that is up without booting, with ipcpeer as
# the controller: the stream record at start, the access point brought up on
# 9001, lost on an unplug and brought up again, new credentials saved, the
# access point stopped on 9002, and SIGTERM ending it cleanly. No passphrase
# reaches a log, the console or the call record.
set -u
roadlink=$1 boardsim=$2 ipcpeer=$3 factory_cfg=$4
root=$(mktemp -d "${TMPDIR:-/tmp}/roadlink.XXXXXX")
out=$root.out
fail=0
pid=
finish() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  BB_ROOT=$root "$ipcpeer" remove >/dev/null 2>&1
  "$boardsim" down --root "$root" >/dev/null 2>&1
  rm -rf "$root" "$root".*
}
trap finish EXIT
. "$(dirname "$0")/../../tests/lib/wait_for.sh"

# Nothing holds the power here: a long grace keeps the board on.
printf '[board]\nbootgrace = 600\n' >"$root.ini"
"$boardsim" up --root "$root" --config "$root.ini" >/dev/null || { echo "board did not come up"; exit 1; }
install -m 0755 "$roadlink" "$root/mnt/blackbox/bin/roadlink"
install -m 0644 "$factory_cfg" "$root/mnt/blackbox/bin/network_ap.cfg"
peer() { BB_ROOT=$root "$ipcpeer" "$@"; }
ctl() { "$boardsim" ctl --root "$root" "$@" >/dev/null || { echo "ctl $* failed"; fail=1; }; }
# expect ID [SECONDS]: the controller's queue gives ID next (others of the
# queue before it count as a failure).
expect() {
  local got
  got=$(peer recv --type 1000 --timeout "${2:-10}" 2>&1) || { echo "no $1 within ${2:-10} s"; fail=1; return 1; }
  case "$got" in *" id=$1 "*) return 0 ;; esac
  echo "expected $1, got: $got"; fail=1; return 1
}
send() { peer send --type 9000 --id "$@" >/dev/null || { echo "send $1 failed"; fail=1; }; }
calls() { cat "$root/sim/calls.jsonl" 2>/dev/null; }

peer init >/dev/null || { echo "no queues"; exit 1; }
BB_ROOT=$root "$root/mnt/blackbox/bin/roadlink" >"$out" 2>&1 &
pid=$!

info=$root.info
peer recv --type 1000 --id 1162 --timeout 10 --file "$info" >/dev/null || { echo "no 1162"; cat "$out"; exit 1; }
[ "$(stat -c %s "$info")" = 480 ] || { echo "1162 is not 480 bytes"; fail=1; }
[ "$(dd if="$info" bs=1 skip=384 count=11 2>/dev/null)" = '"MYAP_TZ84"' ] || { echo "ssid of 1162 wrong"; fail=1; }
[ "$(od -An -t d4 -j 32 -N 4 "$info" | tr -d ' ')" = 9010 ] || { echo "port of 1162 wrong"; fail=1; }

send 9001
"$boardsim" ctl --root "$root" wait gpio 195=1 10 >/dev/null || { echo "line 195 not raised"; fail=1; }
expect 1155 && expect 1150
calls | grep -F '"insmod"' | grep -q 'cfg80211.ko' || { echo "cfg80211.ko not loaded"; fail=1; }
[ "$(calls | grep -F '"insmod"' | grep -o '[a-z0-9_]*\.ko' | tr '\n' ' ')" = "cfg80211.ko wlan_ap.ko " ] ||
  { echo "modules not loaded in order:"; calls | grep insmod; fail=1; }
calls | grep -qF '"argv":["ifconfig","ra0","192.168.1.1","netmask","255.255.255.0","up"]' ||
  { echo "no ifconfig of ra0"; fail=1; }
calls | grep -qE '"argv":\["control_ap","start","192.168.1","MYAP_TZ84_[0-9a-f]{6}","\*\*\*"\]' ||
  { echo "no control_ap start"; calls | grep control_ap; fail=1; }

ctl wifi unplug
expect 1151 && expect 1156
"$boardsim" ctl --root "$root" wait gpio 195=0 10 >/dev/null || { echo "line 195 not dropped"; fail=1; }

ctl wifi plug
send 9001
expect 1155 && expect 1150

config=$root.config
{ printf 'car'; head -c 45 /dev/zero; printf 'password1'; head -c 39 /dev/zero; } >"$config"
send 9003 --file "$config"
expect 1154
user_cfg=$root/mnt/userdata/network_ap.cfg
[ "$(stat -c %a "$user_cfg" 2>/dev/null)" = 600 ] || { echo "user configuration not of mode 600"; fail=1; }
grep -qF 'SSID="MYAP_car"' "$user_cfg" 2>/dev/null || { echo "user configuration lacks the new SSID"; fail=1; }

send 9002
wait_for 10 sh -c "grep -qF '\"argv\":[\"control_ap\",\"stop\"]' '$root/sim/calls.jsonl'" || { echo "no control_ap stop"; fail=1; }

kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { echo "roadlink exit $status after SIGTERM"; fail=1; }
grep -qF "Roadlink Aborted by signal SIGTERM (15).." "$out" || { echo "no signal line"; fail=1; }
grep -qF " End Of roadlink " "$out" || { echo "no end banner"; fail=1; }

for secret in 1234567890 password1; do
  if grep -qaF "$secret" "$out" "$root/sim/calls.jsonl" "$root/sim/console.log" "$root/sim/boardsim.log" \
       "$root/sim/events.jsonl"; then
    echo "passphrase $secret in a log"; fail=1
  fi
done
[ "$fail" = 0 ] || cat "$out"
exit $fail
