#!/usr/bin/env bash
# The controller on a fresh board root, with ipcpeer as the recorder (queues
# 4000 and 7000) and as the Wi-Fi process (queue 9000).
#
#   answers: stream parameters forwarded, the phone's requests answered on
#            7000, credentials forwarded, an unknown id logged and the next
#            message still handled;
#   reset:   1002 takes the 101 path with prompt 2 into the power-off loop.
#
# usage: acceptance.sh answers|reset ROADCTL IPCPEER BOARDSIM
set -euo pipefail
scenario=$1
roadctl=$2
ipcpeer=$3
boardsim=$4

root=$(mktemp -d "${TMPDIR:-/tmp}/bb_ctl_accept_XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  BB_ROOT=$root "$ipcpeer" remove >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
out=$root/roadctl.out

fail() {
  echo "FAIL: $*" >&2
  [ -f "$out" ] && { echo "-- roadctl output" >&2; cat "$out" >&2; }
  exit 1
}

# ---- Binary records ----
le32() {
  local v=$(($1 & 0xffffffff))
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
  printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}
zeros() { head -c "$1" /dev/zero; }
# A text in a field of $2 bytes, NUL-padded.
pad() { printf '%s' "$1"; zeros $(($2 - ${#1})); }
# The text of a field: $2 bytes at offset $3 of file $1, up to the first NUL.
field() { dd if="$1" bs=1 skip="$3" count="$2" 2>/dev/null | tr '\0' '\n' | head -n 1; }

# ---- The board and the controller ----
"$boardsim" init "$root" >/dev/null || fail "cannot lay out the board root"
export BB_ROOT=$root
mkdir -p "$root/sys/class/net/wlan0"
echo "02:00:00:aa:bb:cc" >"$root/sys/class/net/wlan0/address"
ln -s "$(readlink -f "$roadctl")" "$root/mnt/blackbox/bin/roadctl"

. "$(dirname "$0")/../../../tests/lib/wait_for.sh"
# printed TEXT: roadctl printed TEXT within 20 s.
printed() { wait_for 20 file_has "$out" "$1"; }

BB_DEBUG_APP=3 "$root/mnt/blackbox/bin/roadctl" >"$out" 2>&1 &
pid=$!
printed "[APP] run App Ui Thread" || fail "the state machine did not start"
printed "[APP] run IPC App Thread" || fail "the dispatcher did not start"

send() { "$ipcpeer" send "$@" >/dev/null || fail "cannot send $*"; }
# recv TYPE ID FILE: the line of the answer (its data in FILE).
recv() { "$ipcpeer" recv --type "$1" --id "$2" --timeout 10 --file "$3" || fail "no $2 on $1"; }
expect_size() {  # line size
  case "$1" in *" size=$2 "*) ;; *) fail "expected size $2: $1" ;; esac
}

answers() {
  echo "== 1162: the Wi-Fi process's stream parameters, forwarded as 4055"
  {
    pad "224.1.1.1" 32; le32 9010; pad "wlan0" 16; pad "/live" 16; zeros 96; zeros 96; zeros 12
    le32 1; pad "H264" 32; le32 640; le32 480; le32 512000; le32 15; le32 0; zeros 52; le32 0
    pad '"ROVA_AP"' 48; pad '"topsecret9"' 48
  } >"$root/stream.bin"
  [ "$(stat -c %s "$root/stream.bin")" = 480 ] || fail "the stream record is not 480 bytes"
  send --type 1000 --id 1162 --file "$root/stream.bin"
  line=$(recv 4000 4055 "$root/4055.bin")
  echo "$line"
  expect_size "$line" 480
  cmp -s "$root/stream.bin" "$root/4055.bin" || fail "4055 does not carry the stream parameters"

  echo "== 1086: the recorder's record taken over"
  { zeros 20; le32 1; zeros 160; le32 1920; zeros 12; le32 1080; zeros 568; } >"$root/record.bin"
  send --type 1000 --id 1086 --file "$root/record.bin"

  echo "== 1164: device information, 7001"
  send --type 1000 --id 1164
  line=$(recv 7000 7001 "$root/7001.bin")
  echo "$line"
  expect_size "$line" 340
  os="Linux $(uname -r)"
  os=${os:0:31}
  f=$root/7001.bin
  [ "$(field "$f" 32 0)" = roadctl ] || fail "name: $(field "$f" 32 0)"
  [ "$(field "$f" 32 32)" = ROVA ] || fail "company"
  [ "$(field "$f" 32 64)" = "TZ84_(EN)" ] || fail "model"
  [ "$(field "$f" 32 96)" = 1.00.003 ] || fail "version"
  [ "$(field "$f" 32 128)" = "$os" ] || fail "osversion: $(field "$f" 32 128)"
  [ "$(field "$f" 32 160)" = RTP/RTSP ] || fail "protocol"
  [ "$(field "$f" 4 192)" = 1 ] || fail "vchannels"
  [ "$(field "$f" 32 196)" = 02:00:00:aa:bb:cc ] || fail "macaddress: $(field "$f" 32 196)"
  [ "$(field "$f" 48 244)" = '"ROVA_AP"' ] || fail "ssid"
  [ "$(field "$f" 48 292)" = '"topsecret9"' ] || fail "netpasswd"
  printed "[APP] Get Information roadctl, ROVA, TZ84_(EN), 1.00.003, $os, RTP/RTSP, 1, 02:00:00:aa:bb:cc, , \"ROVA_AP\"" ||
    fail "no Get Information line"

  echo "== 1185: device status, 7003"
  send --type 1000 --id 1185
  line=$(recv 7000 7003 "$root/7003.bin")
  echo "$line"
  expect_size "$line" 108

  echo "== 1190: lane line, 7004, with the recorder's front picture"
  send --type 1000 --id 1190
  line=$(recv 7000 7004 "$root/7004.bin")
  echo "$line"
  expect_size "$line" 20
  case "$line" in *" ints=1920,1080,"*) ;; *) fail "7004 does not carry the front picture: $line" ;; esac

  echo "== 1191: lane line set, 7005 without data"
  { le32 1920; le32 1080; le32 400; le32 800; le32 960; } >"$root/ldws.bin"
  send --type 1000 --id 1191 --file "$root/ldws.bin"
  line=$(recv 7000 7005 "$root/7005.bin")
  echo "$line"
  expect_size "$line" 0
  send --type 1000 --id 1190
  line=$(recv 7000 7004 "$root/7004.bin")
  case "$line" in *" ints=1920,1080,400,800,960") ;; *) fail "the lines were not stored: $line" ;; esac

  echo "== 1168: credentials forwarded to the Wi-Fi process, 9003"
  { pad "MyAP" 48; pad "password123" 48; } >"$root/netconfig.bin"
  send --type 1000 --id 1168 --file "$root/netconfig.bin"
  line=$(recv 9000 9003 "$root/9003.bin")
  echo "$line"
  expect_size "$line" 96
  cmp -s "$root/netconfig.bin" "$root/9003.bin" || fail "9003 does not carry the credentials"

  echo "== 1300: unknown, and the next message is still handled"
  send --type 1000 --id 1300
  printed "[APP] app ipc msg : Unknown msg - 1300" || fail "no unknown line for 1300"
  send --type 1000 --id 1185
  line=$(recv 7000 7003 "$root/7003.bin")
  expect_size "$line" 108

  # Secrets never reach the log.
  ! grep -q "topsecret9" "$out" || fail "the passphrase is in the log"
  ! grep -q "password123" "$out" || fail "the new passphrase is in the log"

  kill -TERM "$pid"
  wait "$pid" || true
  pid=
  grep -qxF "[APP] stop IPC App Thread" "$out" || fail "the dispatcher did not stop"
}

reset() {
  echo "== 1002: reset"
  send --type 1000 --id 1002
  printed "System reboot(Tried power off. but system alive because of DC in)" ||
    fail "the power-off loop did not reach its reboot passes"
  local want=(
    "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_RESET"
    "[APP] APP_MSG_TYPE_UI param - 101, 0"
    "[APP] app Ui msg : APP_MSG_ID_SYSTEM_RESET"
    "[APP] AppPlayWavFiles - id:2, -1, -1, volume:70, priority:0"  # the stored speaker step 3
    "[APP] stop App Ui Thread"
    "      End Of Rivozedi Application(1)   "
    "System power off(0)"
    "System power off(5)"
    "System reboot(Tried power off. but system alive because of DC in)"
  )
  local at=0 line n
  for line in "${want[@]}"; do
    n=$(tail -n +"$((at + 1))" "$out" | grep -nxF -- "$line" | head -n 1 | cut -d: -f1) ||
      true
    [ -n "$n" ] || fail "missing or out of order: $line"
    at=$((at + n))
  done
}

case "$scenario" in
answers) answers ;;
reset) reset ;;
*) fail "unknown scenario $scenario" ;;
esac
echo "PASS"
