#!/usr/bin/env bash
# pvxcore_acceptance.sh PVXRUN PLUGIN: on a fresh board root, pvxrun loads the
# test source from the cache folder its PVX_PLGCACHE_PATH names, runs source ->
# queue -> tee -> 2 fake sinks for 300 buffers, stops and dumps the pipe to
# /mnt/mmc/pipe.txt.
set -u
pvxrun=$1
plugin=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_pvx_accept_XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$root/out" ] && { echo "-- output" >&2; cat "$root/out" >&2; }
  [ -f "$root/mnt/mmc/pipe.txt" ] && { echo "-- pipe.txt" >&2; cat "$root/mnt/mmc/pipe.txt" >&2; }
  exit 1
}

mkdir -p "$root/mnt/userdata/plugins" "$root/mnt/mmc"
cp "$plugin" "$root/mnt/userdata/plugins/pvxtestsrc.so"
chmod 0755 "$root/mnt/userdata/plugins/pvxtestsrc.so"

BB_ROOT=$root PVX_PLGCACHE_PATH=/mnt/userdata/plugins "$pvxrun" 300 /mnt/mmc/pipe.txt >"$root/out" 2>&1 ||
  fail "pvxrun failed"
grep -qx "sink1 300 buffers in order" "$root/out" || fail "sink1 did not get every buffer in order"
grep -qx "sink2 300 buffers in order" "$root/out" || fail "sink2 did not get every buffer in order"
grep -qx "pools 1 buffers 3 free 3" "$root/out" || fail "not every buffer is back in its pool"
grep -qx "after the pipe: pools 0" "$root/out" || fail "a pool outlived its pipe"

dump=$root/mnt/mmc/pipe.txt
[ -f "$dump" ] || fail "no dump in the board root"
[ "$(grep -c '^plugin ' "$dump")" = 5 ] || fail "the dump does not list five plug-ins"
for line in "plugin pvxtestsrc source" "plugin pvxqueue queue" "plugin pvxtee tee" \
            "plugin pvxfakesink sink1" "plugin pvxfakesink sink2" "link source queue" "link queue tee" \
            "link tee sink1" "link tee sink2" "property source srcfmt count 3 300"; do
  grep -qx "$line" "$dump" || fail "the dump lacks \"$line\""
done
echo "pvxcore acceptance: passed"
