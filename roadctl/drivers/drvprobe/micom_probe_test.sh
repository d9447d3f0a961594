#!/bin/bash
# The microcontroller link on a simulated board through drvprobe: the
# version and the input-status poll, whose ACC follows the ignition; then the
# download of a 100-byte firmware file to the boot loader, which keeps the
# image it received, and the file deleted.
set -u
probe=$1 boardsim=$2
. "$(dirname "$0")/probe_board.sh" micom

out=$root.poll.out
"$probe" --root "$root" micom --hold --for 10 >"$out" 2>&1 &
pid=$!
wait_line "$out" "[VERSION] - 1.23" 10
wait_line "$out" "DC:IN, ACC:IN," 10
ctl acc off
wait_line "$out" "DC:IN, ACC:OUT," 10
# Once OUT, the poll no longer reads IN.
after=$(grep -n "ACC:OUT" "$out" | head -n 1 | cut -d: -f1)
[ -n "$after" ] && tail -n +"$after" "$out" | grep -q "ACC:IN" && { echo "ACC:IN after ACC:OUT"; fail=1; }
wait "$pid"; pid=
grep -q "post " "$out" && { echo "a post without a download"; cat "$out"; fail=1; }
"$boardsim" ctl --root "$root" status | grep -qF '"port":"9600 8N1"' || { echo "commands not at 9600 8N1"; fail=1; }

# The board stays on for the download with the ignition back.
ctl acc on
fw=$root/mnt/userdata/fw.bin
mkdir -p "$(dirname "$fw")"
head -c 100 /dev/urandom >"$fw"
want=$( (cat "$fw"; head -c 28 /dev/zero) | sha256sum | cut -d' ' -f1)
out=$root.upgrade.out
"$probe" --root "$root" micom --upgrade /mnt/userdata/fw.bin --for 30 >"$out" 2>&1 &
pid=$!
wait_line "$out" "[UPGRADE] UPGRADE COMPLETE. OK" 30
wait_line "$out" "post 322 APP_MSG_ID_UI_MICOM_UPGRADE_DONE" 10
kill "$pid"; wait "$pid"; pid=
image=$("$boardsim" ctl --root "$root" micom image)
echo "$image" | grep -qF "\"length\":128" || { echo "image: $image"; fail=1; }
echo "$image" | grep -qF "\"sha256\":\"$want\"" || { echo "image $image, not $want"; fail=1; }
[ -e "$fw" ] && { echo "/mnt/userdata/fw.bin is still there"; fail=1; }
"$boardsim" ctl --root "$root" status | grep -qF '"port":"9600 8E1"' || { echo "boot loader not at 9600 8E1"; fail=1; }

"$probe" --root "$root" --manager --upgrade /x --for 1 >/dev/null 2>&1 && { echo "--upgrade with --manager accepted"; fail=1; }
exit $fail
