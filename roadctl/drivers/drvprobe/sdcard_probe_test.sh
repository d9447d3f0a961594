#!/bin/bash
# The memory-card driver in real time on a running simulator: start-up
# classification, a card pulled and pushed while it runs, and a format.
set -u
probe=$1 boardsim=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/sdprobe.XXXXXX")
fail=0
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  "$boardsim" down --root "$root" >/dev/null 2>&1
  rm -rf "$root"
}
trap finish EXIT
"$boardsim" up --root "$root" >/dev/null || { echo "board did not come up"; exit 1; }
ctl() { "$boardsim" ctl --root "$root" "$@" | grep -q '"ok":true' || { echo "ctl $* failed"; fail=1; }; }
. "$(dirname "$0")/../../../tests/lib/wait_for.sh"
# Waits up to 20 s for a text in a file.
wait_text() {
  wait_for 20 file_has "$1" "$2" && return 0
  echo "missing in $1: $2"; fail=1; return 1
}

ctl card new small size=4096
ctl card insert small
out=$("$probe" --root "$root" sdcard --for 5 2>&1)
printf '%s\n' "$out" | grep -qF '[EVENT] SD0 NOT SUPPORT' || { echo "no NOT SUPPORT event"; fail=1; }
printf '%s\n' "$out" | grep -qE 'post 205 .*\{4, 4096, -1, 0\}' || { echo "no 205 {4, 4096, -1, 0}"; fail=1; }
ctl card remove

ctl card new c16 size=16384 cluster=16
log=$root/probe.log
"$probe" --root "$root" sdcard --for 30 >"$log" 2>&1 &
pid=$!
wait_text "$log" 'post 205'
ctl card insert c16
wait_text "$log" 'post 215'
ctl card remove
wait_text "$log" 'post 201'
kill "$pid"; wait "$pid" 2>/dev/null; pid=

ctl card insert c16
out=$("$probe" --root "$root" sdcard --format 2>&1) || { echo "format failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'format result 1' || { echo "no format result 1"; fail=1; }
grep -q '"argv":\["mkfs.fat","-I","-v","-n","TZ84","-s64","-F32"' "$root/sim/calls.jsonl" || { echo "no mkfs.fat call"; fail=1; }
info=$("$boardsim" ctl --root "$root" card info c16)
printf '%s\n' "$info" | grep -qF '"clusters":32' || { echo "clusters: $info"; fail=1; }
printf '%s\n' "$info" | grep -qF '"partition_type":"0x0C"' || { echo "partition type: $info"; fail=1; }
exit $fail
