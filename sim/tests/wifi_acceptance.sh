#!/bin/bash
# The Wi-Fi dongle on a board that is up without booting, driven as the
# access-point program drives it: supply on, both modules loaded, the
# interface addressed, the access point started under a name; an unplug
# takes all of it away. The passphrase is kept nowhere under the root and
# the host's links are untouched.
set -u
probe=$1 boardsim=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/wifi.XXXXXX")
fail=0
finish() {
  "$boardsim" down --root "$root" >/dev/null 2>&1
  rm -rf "$root"
}
trap finish EXIT
host_links() { ip -o link 2>/dev/null | sed 's/^[0-9]*: //' | cut -d' ' -f1 | sort; }
links_before=$(host_links)

"$boardsim" up --root "$root" >/dev/null || { echo "board did not come up"; exit 1; }
ctl() { "$boardsim" ctl --root "$root" "$@"; }
board() { "$probe" --root "$root" "$@"; }
check() {  # check WHAT COMMAND...: COMMAND succeeds
  local what=$1
  shift
  "$@" >/dev/null 2>&1 || { echo "failed: $what"; fail=1; }
}

check "line 195 raised" board line 1
check "the dongle enumerated" ctl wait event enumerate 5
grep -q "WLAN" "$root/sys/kernel/debug/usb/devices" || { echo "no WLAN block in the USB list"; fail=1; }
check "cfg80211 loaded" board run insmod /mnt/blackbox/bin/modules/cfg80211.ko
check "wlan_ap loaded" board run insmod /mnt/blackbox/bin/modules/wlan_ap.ko
check "ra0 addressed" board run ifconfig ra0 192.168.1.1 netmask 255.255.255.0 up
check "access point started" board run control_ap start 192.168.1 MYAP_TZ84_0a1b2c secret123
name=$(board run iwgetid -r)
[ "$name" = "MYAP_TZ84_0a1b2c" ] || { echo "iwgetid -r: \"$name\""; fail=1; }
addr=$(board addr ra0)
[ "$addr" = "192.168.1.1" ] || { echo "ra0 address: \"$addr\""; fail=1; }
grep -qF '"***"' "$root/sim/calls.jsonl" || { echo "the control_ap call is not masked"; fail=1; }

check "unplug" ctl wifi unplug
grep -q "WLAN" "$root/sys/kernel/debug/usb/devices" && { echo "the WLAN block stayed after the unplug"; fail=1; }
[ -e "$root/sys/class/net/ra0" ] && { echo "ra0 stayed after the unplug"; fail=1; }
name=$(board run iwgetid -r 2>/dev/null)
[ -z "$name" ] || { echo "iwgetid -r after the unplug: \"$name\""; fail=1; }
board addr ra0 >/dev/null 2>&1 && { echo "ra0 has an address after the unplug"; fail=1; }

grep -rqa secret123 "$root" && { echo "the passphrase is stored under the root:"; grep -rla secret123 "$root"; fail=1; }
[ "$(host_links)" = "$links_before" ] || { echo "the host's links changed"; fail=1; }
exit $fail
