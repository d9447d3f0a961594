#!/usr/bin/env bash
# A fresh board root holding only the shipped factory file: reading it, then
# saving the SSID "car".
# usage: wifi_config_acceptance.sh PROBE FACTORY_FILE
set -euo pipefail
probe=$1
factory=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/bb_wifi_accept_XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/mnt/mmc" "$root/mnt/userdata" "$root/mnt/blackbox/bin"
cp "$factory" "$root/mnt/blackbox/bin/network_ap.cfg"
passphrase=$(sed -n 's/^WPAPSK=//p' "$factory")
[ -n "$passphrase" ] || fail "the factory file has no WPAPSK"

echo "== read"
out=$(BB_ROOT=$root BB_DEBUG_WIFI=3 "$probe") || fail "reading failed"
echo "$out"
grep -qxF '[WIFI] Internal config:/mnt/blackbox/bin/network_ap.cfg' <<<"$out" || fail "no Internal config line"
grep -qxF '[WIFI] SSID:"MYAP_TZ84"' <<<"$out" || fail "no SSID line"
if grep -qF "$passphrase" <<<"$out"; then fail "the passphrase was logged"; fi

echo "== save SSID car"
out=$(BB_ROOT=$root BB_DEBUG_WIFI=3 "$probe" car) || fail "saving failed"
echo "$out"
if grep -qF "$passphrase" <<<"$out"; then fail "the passphrase was logged"; fi
copy=$root/mnt/userdata/network_ap.cfg
echo "stat -c %a \$BB_ROOT/mnt/userdata/network_ap.cfg: $(stat -c %a "$copy")"
[ "$(stat -c %a "$copy")" = 600 ] || fail "the user's copy is not mode 600"
grep -qxF 'SSID="MYAP_car"' "$copy" || fail "no SSID=\"MYAP_car\" in the user's copy"
grep -qxF "WPAPSK=\"$passphrase\"" "$copy" || fail "the passphrase was not kept"

echo "== read the user's copy"
out=$(BB_ROOT=$root BB_DEBUG_WIFI=3 "$probe") || fail "reading the copy failed"
echo "$out"
grep -qxF '[WIFI] Internal user config:/mnt/userdata/network_ap.cfg' <<<"$out" || fail "the copy was not read"
grep -qxF '[WIFI] SSID:"MYAP_car"' <<<"$out" || fail "the new name was not read"
echo "PASS"
