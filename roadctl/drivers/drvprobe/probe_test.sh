#!/bin/bash
# drvprobe on a board of its own: the manager's identity lines in creation
# order and its waits; single drivers; a bad option.
set -u
probe=$1 boardsim=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/drvprobe.XXXXXX")
fail=0
finish() { "$boardsim" down --root "$root" >/dev/null 2>&1; rm -rf "$root"; }
trap finish EXIT
"$boardsim" up --root "$root" >/dev/null || { echo "board did not come up"; exit 1; }

out=$("$probe" --root "$root" --manager --for 1 2>&1) || { echo "drvprobe --manager failed"; fail=1; }
order=$(printf '%s\n' "$out" | grep -E ', ID:[0-9]+, Dbg:' | sed 's/, ID:.*//' | tr '\n' '|')
want='RTC Driver|Battery Driver|Gsensor Driver|Temp Driver|Log Driver|GPS Driver|Key Driver|Led Driver|SDcard Driver|Watchdog Driver|Lcd Driver|Speaker Driver|Mic Driver|Audio Driver|RearCam Driver|UserData Driver|Wifi Driver|'
[ "$order" = "$want" ] || { echo "identity order: $order"; fail=1; }
for line in '[Battery] Wait Ready Complete(1).' '[Temp] Wait Ready Complete(1). temp:' 'SetStatusMode - 3'; do
  printf '%s\n' "$out" | grep -qF -- "$line" || { echo "missing: $line"; fail=1; }
done

out=$("$probe" --root "$root" battery temp --enable --getters --for 1 2>&1) || { echo "single drivers failed"; fail=1; }
for line in 'getters battery ready=1' 'getters Temp Driver enable=1'; do
  printf '%s\n' "$out" | grep -qF -- "$line" || { echo "missing: $line"; fail=1; }
done
printf '%s\n' "$out" | grep -q 'GPS Driver' && { echo "a driver that was not asked for"; fail=1; }

# The Wi-Fi module is switched on at creation; --power off drives line 195 low.
out=$("$probe" --root "$root" wifi --power off --getters --for 1 2>&1) || { echo "wifi failed"; fail=1; }
for line in '<<<<< WIFI POWER ON >>>>>' '<<<<< WIFI POWER OFF >>>>>' 'getters wifi power=0'; do
  printf '%s\n' "$out" | grep -qF -- "$line" || { echo "missing: $line"; fail=1; }
done
"$boardsim" ctl --root "$root" wait gpio 195=0 5 >/dev/null || { echo "line 195 is not low"; fail=1; }

"$probe" --root "$root" nosuch --for 1 >/dev/null 2>&1 && { echo "unknown driver accepted"; fail=1; }
"$probe" --root "$root" --manager --for x >/dev/null 2>&1 && { echo "bad --for accepted"; fail=1; }
exit $fail
