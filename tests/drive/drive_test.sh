#!/usr/bin/env bash
# The whole unit on a simulated board, no test double: the board starts
# roadctl from /mnt/blackbox/bin, roadctl starts roadrec, roadrec runs
# clipmend.
#
#   drive:  a 16 GB FAT32 card (roadctl starts roadlink too), a drive with a manual event, a power loss
#           mid-recording (the supply cut without reserve), the next boot repairs the cut files; then the card
#           is pulled while recording: the recorder stops, the closed files stay;
#   nocard: a boot without card: the no-card announcements, then the reset;
#   rtc_names: the clock chip set while recording, then a reset: the next
#           boot takes the chip's time and names the recordings in it;
#   impact: a knock while driving raises an impact event recording; a
#           light one afterwards does not;
#   watchdog: the controller arms and refreshes the external watchdog; stopped
#           (kill -STOP), it is reset by the watchdog (sim/scenarios/watchdog_hang.txt);
#   supply_events: a recording unit sees the ignition go off (it begins to
#           park) and the supply cut, on a reserve of 10 s (the Wi-Fi module
#           was switched on at the driver's creation and off before roadlink
#           started);
#   leds:   the LEDs show no card (mode 21); with a card the recording, and a
#           manual event the security LED's event dimming for about 3 s;
#   gps:    a recording unit receives the recorded drive on the GPS line:
#           connect, receive-OK and the clock post reach the state machine;
#           the receiver falls silent and is lost four seconds later;
#   encoder_dead: roadrec killed while recording: the controller misses its
#           heartbeat for 70 s, logs the kernel's last lines and resets;
#   start_timeout: a roadrec that never answers (the test peer): 60 s after
#           the start the controller resets;
#   park_switch: the ignition off switches a recording unit to park recording,
#           the ignition on back to a new drive recording;
#   low_voltage: parked with the supply below the cut-off: a last motion
#           recording, battary_cut, the stop and the power-off, every file closed;
#   heat:   parked with the processor too hot: high_temp, a last motion
#           recording, the stop and the power-off;
#   userdata: ipcpeer answers the start as the recorder: the controller then
#           sends a user-data record about every 50 ms with the board's
#           supply, temperature and the recorded drive's position;
#   acc_off_stop: automatic parking off (stored before the boot), the
#           ignition off while recording: power_off_ring, the power-off stop,
#           "Bye-Bye", the power hold released and the board off, the last
#           recording closed;
#   supply_cut_stop: the supply cut while recording ends in the same orderly
#           stop within the supercapacitor's 5 s; the next boot repairs nothing;
#   park_events: a park period across a power cycle: three knocks parked, the
#           supply cut, the park-event file on the card; the next boot with the
#           ignition on loads the counts and announces them at the drive start;
#   settings_start, settings_drive_start: the ignition off before the card
#           goes in gives park recording from card-ready; on gives drive with
#           the GPS supply up;
#   settings_park_refused: automatic parking off, the ignition off before the
#           card: power_off_ring, the hold drops, nothing recorded;
#   settings_speaker_off: speaker step 0 stored: lineout volume 0, the start
#           prompt still played;
#   settings_rear_boot: a rear camera plugged before the card: the first
#           recording has the rear channel;
#   settings_park_counts: a stored park period, the ignition off at boot:
#           the counts continue;
#   phone_session: the phone (curl) on the recorder's HTTP port: nothing
#           before the password, the controller's information and status,
#           one peer only, new access-point credentials through the
#           controller to roadlink, and no password in any log.
#
# Each run has its own fresh board root; at the end no process of the board
# and no queue of the root may be left.
# usage: drive_test.sh SCENARIO BINDIR [PEER]   (PEER: the test peer, for start_timeout)
set -euo pipefail
scenario=$1
bin=$2
peer=${3:-}
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_drive_XXXXXX")
. "$(dirname "$0")/drive_lib.sh"

sim_up=
cleanup() {
  [ -n "${KEEP_BOARD:-}" ] && { echo "board root kept: $root" >&2; return 0; }
  [ -n "$sim_up" ] && "$bin/boardsim" down --root "$root" >/dev/null 2>&1
  BB_ROOT=$root "$bin/ipcpeer" remove >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$root/sim/console.log" ]; then
    echo "-- the last lines of sim/console.log" >&2
    tail -n 80 "$root/sim/console.log" >&2
  fi
  exit 1
}

# wait_console TEXT SECONDS
wait_console() { wait_for "$2" console_has "$1" || fail "no \"$1\" within $2 s"; }
boots() { sim status | sed -n 's/.*"boots":\([0-9]*\).*/\1/p'; }
boots_at_least() { [ "$(boots)" -ge "$1" ]; }

# A quick supercapacitor and the controller's debug lines (the prompts).
mkdir -p "$root.cfg"
trap 'cleanup; rm -rf "$root.cfg"' EXIT
printf '[board]\nsupercap = 1\n[env]\nBB_DEBUG_APP = 3\n' >"$root.cfg/board.ini"

drive_layout link || fail "cannot lay out the board root"
echo 4 >"$root/sim/camera.downscale"

name_re='^[0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s_F[OR]_'

# check_finished DIR LETTER: every recording there is named right; every
# finished one passes
# clipmend's test mode and opens in ffprobe with its video streams.
check_finished() {
  local dir=$1 letter=$2 f n
  for f in $(recordings "$dir" '\.(avi|tmp)$'); do
    [[ "$f" =~ ${name_re}${letter}\.(avi|tmp)$ ]] || fail "$(basename "$dir")/$f: not named as a _${letter} recording"
    [[ "$f" == *.avi ]] || continue
    "$bin/clipmend" "$dir/$f" 1 >/dev/null 2>&1 || fail "clipmend's test refuses $f"
    n=$(video_streams "$dir/$f")
    [ "$n" -ge 1 ] || fail "ffprobe finds no video stream in $f"
    ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
      "$dir/$f" >"$root.cfg/packets" 2>&1 || fail "ffprobe cannot read $f"
    ! grep -qvE '^[1-9][0-9]*$' "$root.cfg/packets" || fail "a video stream of $f is empty: $(cat "$root.cfg/packets")"
    echo "ok: $(basename "$dir")/$f ($n video)"
  done
}

# After the board is down: no process of it, no queue of its root.
check_gone() {
  "$bin/boardsim" down --root "$root" >/dev/null || fail "boardsim down failed"
  sim_up=
  local left
  left=$(board_pids)
  [ -z "$left" ] || fail "board processes left: $(ps -o pid=,args= -p $(echo $left | tr ' ' ,))"
  left=$(root_queues)
  [ -z "$left" ] || fail "queues of the root left: $left"
  echo "ok: no board process, no queue left"
}

# written DIR LETTER: the open recording there holds a megabyte on the card.
written() {
  local f
  f=$(recordings "$1" "${name_re}$2\.tmp$" | tail -n 1)
  [ -n "$f" ] && [ "$(du -k "$1/$f" | cut -f1)" -gt 1024 ]
}

# The files the board's aplay was given (host paths), in order.
played_files() {
  grep '"name":"aplay"' "$root/sim/calls.jsonl" 2>/dev/null | sed -n 's/.*"\([^"]*\.wav\)"\]}$/\1/p'
}
# in_order SUFFIX...: the first plays of these files came in this order.
in_order() {
  local last=0 n s
  for s in "$@"; do
    n=$(played_files | grep -n -- "$s\$" | head -1 | cut -d: -f1)
    [ -n "$n" ] && [ "$n" -gt "$last" ] || return 1
    last=$n
  done
}
# At least N plays of a file whose path ends in SUFFIX.
played_at_least() {
  [ "$(played_files | grep -c -- "$1\$")" -ge "$2" ]
}

drive() {
  # No reserve: the supply cut is a power loss that cuts the recordings.
  sed 's/^supercap = 1$/supercap = 0/' "$root.cfg/board.ini" >"$root.cfg/board_loss.ini"
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board_loss.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  sim rear plug 1920 >/dev/null || fail "no rear camera"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"

  echo "== the controller finds the card ready and starts the recorder"
  local normal=$root/mnt/mmc/Normal manual=$root/mnt/mmc/Camcorder
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  wait_console "[APP] app Ui msg : APP_MSG_ID_SYSTEM_SD0_INSERT" 5
  wait_for 10 played_at_least /wav/start_system.wav 1 || fail "start_system was not played: $(played_files)"
  # The access point program runs and hands the controller its stream record.
  wait_console "NETWORK INFO ip:224.1.1.1, port:9010, mount:/live, ssid:\"MYAP_TZ84\"" 20

  echo "== a key press raises a manual event"
  local answer
  answer=$(sim key event short) || fail "no key: $answer"
  wait_console "[APP] input manual key" 10
  wait_for 30 has_file "$manual" "${name_re}C\.tmp$" || fail "no manual recording: $(recordings "$manual")"
  # Until both files hold more than the writer's first buffer.
  wait_for 60 written "$normal" N || fail "the drive recording holds no frames"
  wait_for 60 written "$manual" C || fail "the manual recording holds no frames"

  echo "== the power is lost while recording"
  sim supply cut >/dev/null
  wait_for 30 board_off || fail "the board stayed on"
  local cut
  cut=$(recordings "$(card_store)/Normal" '\.tmp$'; recordings "$(card_store)/Camcorder" '\.tmp$')
  [ -n "$cut" ] || fail "nothing was cut: $(ls -R "$(card_store)")"
  echo "cut: $(echo $cut)"

  echo "== the next boot repairs what was cut"
  local before
  before=$(console_count "[RECORD-VVR] changed name (")
  sim supply 12.6 >/dev/null || fail "the board did not boot again"
  local f
  for f in $cut; do
    local dir=$normal
    [[ "$f" == *_C.tmp ]] && dir=$manual
    wait_for 60 has_file "$dir" "^${f%.tmp}\.avi$" || fail "$f did not become ${f%.tmp}.avi: $(recordings "$dir")"
    [ ! -e "$dir/$f" ] || fail "$f is still there"
    console_has "[RECORD-VVR] RECORD_VVR_FileMan_Recovery. path:/mnt/mmc/$(basename "$dir")/$f Start" ||
      fail "no repair of $f"
    echo "repaired: $f"
  done
  [ "$(console_count "[RECORD-VVR] changed name (")" -gt "$before" ] || fail "no rename line"
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no recording after the repair"
  check_finished "$normal" N
  check_finished "$manual" C
  check_finished "$root/mnt/mmc/Event" E

  echo "== the card is pulled while recording"
  local closed
  closed=$(cd "$normal" && for f in $(recordings . '\.avi$'); do echo "$f $(stat -c %s "$f")"; done)
  closed+=$'\n'$(cd "$manual" && for f in $(recordings . '\.avi$'); do echo "Camcorder/$f $(stat -c %s "$f")"; done)
  sim card remove >/dev/null || fail "cannot pull the card"
  wait_console "[APP] app Ui msg : APP_MSG_ID_SYSTEM_SD_REMOVE" 10
  wait_console "[APP] AppRecordStop start. lcd:1, audio:1, notification:1, record:0, type:9" 10
  wait_console "[RECORD] Stop End" 30
  local boots_before no_sd_before
  boots_before=$(boots)
  no_sd_before=$(played_files | grep -c -- '/wav/no_sd\.wav$' || true)
  wait_console "[APP] app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED" 10
  wait_console "[APP] AppRecordStopDone. stop type:9" 10
  wait_console "[APP] AppSystemPowerOff - command:7, subtype:0" 10
  local name size
  while read -r name size; do
    [ -n "$name" ] || continue
    case "$name" in Camcorder/*) f=$(card_store)/$name ;; *) f=$(card_store)/Normal/$name ;; esac
    [ -f "$f" ] || fail "$name was lost with the card"
    [ "$(stat -c %s "$f")" = "$size" ] || fail "$name changed size with the card pulled"
  done <<<"$closed"
  echo "ok: the closed recordings are on the card"
  echo "== the pulled card ends in a reset; the next boot has no card"
  wait_for 60 boots_at_least $((boots_before + 1)) || fail "no reset after the pulled card"
  wait_for 30 played_at_least /wav/no_sd.wav $((no_sd_before + 2)) ||
    fail "no_sd was not announced twice after the reset: $(played_files)"
  echo "ok: reset, no card announced"
  check_gone
}

# console_line TEXT: the number of the last console line with TEXT (0 for none).
console_line() { grep -nF -- "$1" "$root/sim/console.log" 2>/dev/null | tail -n 1 | cut -d: -f1 | grep . || echo 0; }
# line_writes N: the values the board wrote to line N's value file, in order, since the last boot.
line_writes() {
  awk -v n="$1" '/"what":"power on"/ { w = "" }
    /"src":"gpio"/ && index($0, "\"line\":" n ",") && /"file":"value"/ && !/"by":/ {
      match($0, /"value":[0-9]+/); w = w substr($0, RSTART + 8, RLENGTH - 8) " "
    } END { print w }' "$root/sim/events.jsonl"
}

# hold_dropped: the power hold line 228 ended at 0 since the boot; prints its writes.
hold_dropped() {
  local writes
  writes=$(line_writes 228)
  [[ "$writes" == *0\  ]] || fail "line 228 writes since the boot: $writes"
  echo "$writes"
}

supply_events() {
  # A longer reserve: the controller, which begins to park
  # (its start_park prompt), takes the supply out before the power goes.
  sed 's/^supercap = 1$/supercap = 10/' "$root.cfg/board.ini" >"$root.cfg/board_reserve.ini"
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board_reserve.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  echo "== a recording unit"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"

  echo "== the Wi-Fi module: on at the driver's creation, off before roadlink starts"
  local on off link writes
  on=$(console_line "<<<<< WIFI POWER ON >>>>>")
  off=$(console_line "<<<<< WIFI POWER OFF >>>>>")
  link=$(console_line "/mnt/blackbox/bin/roadlink")
  [ "$on" -gt 0 ] && [ "$on" -lt "$off" ] && [ "$off" -lt "$link" ] ||
    fail "console lines: power on $on, power off $off, roadlink $link"
  writes=$(line_writes 195)
  [[ "$writes" =~ ^1\ (1\ )*0\ (0\ )*$ ]] || fail "line 195 writes since the boot: $writes"
  echo "ok: line 195 $writes"

  echo "== the ignition goes off while recording"
  sim acc off >/dev/null
  wait_console "[EVENT] ACC - OUT" 10
  wait_console "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT" 5
  board_on || fail "the board went off with the ignition, its power hold high"

  echo "== the supply is cut"
  sim supply cut >/dev/null
  wait_for 30 board_off || fail "the board stayed on"
  # Nothing of the board runs after its power off: what the console holds came before.
  console_has "[EVENT] DC - OUT(DRIVE)" || fail "no DC OUT event"
  console_has "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_OUT" || fail "the controller did not get the supply out"
  grep -q '"what":"power off"' "$root/sim/events.jsonl" || fail "no power off"
  echo "ok: the supply out reached the controller before the power went"
  check_gone
}

nocard() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  echo "== a boot without card"
  wait_console "[APP] SD0 error. status:0" 30
  wait_console "[APP] app Ui msg : APP_MSG_ID_UI_SD_EMPTY" 5
  # popup, then no_sd, through the board's aplay, and again on timer 8 5 s later
  wait_for 10 played_at_least /wav/no_sd.wav 1 || fail "no_sd was not played: $(played_files)"
  local first_popup first_no_sd
  first_popup=$(played_files | grep -n '/wav/popup\.wav$' | head -1 | cut -d: -f1)
  first_no_sd=$(played_files | grep -n '/wav/no_sd\.wav$' | head -1 | cut -d: -f1)
  [ -n "$first_popup" ] && [ "$first_popup" -lt "$first_no_sd" ] || fail "popup was not played before no_sd: $(played_files)"
  wait_console ">>>>> APP_TIMER_ID_ERROR_ANNOUNCE 0 <<<<<" 20
  [ -z "$(board_pids | head -1)" ] && fail "the board has no process"
  echo "== the announcements end in a reset"
  wait_for 60 boots_at_least 2 || fail "no reset after the announcements"
  wait_console "[APP] AppSystemPowerOff - command:7, subtype:0" 5
  played_at_least /wav/no_sd.wav 3 || fail "no_sd was not announced three times: $(played_files)"
  local f
  for f in $(played_files | sort -u); do
    [ "$(head -c 4 "$f" 2>/dev/null)" = RIFF ] || fail "the played $f is no WAV file of the root"
    case "$f" in "$root"/*) ;; *) fail "the played $f is not in the root" ;; esac
  done
  ! has_file "$root/mnt/mmc/Normal" '\.tmp$' || fail "recording without card"
  check_gone
}

rtc_names() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  local before
  before=$(recordings "$normal" | sed 's/\.[a-z]*$//')

  echo "== the clock chip is set, the unit resets"
  sim rtc set 2031-05-06T07:08:09 >/dev/null || fail "the chip was not set"
  sim reset >/dev/null || fail "no reset"
  wait_console "S35390A Read(0) Time:2031/05/06 - 07:08:" 30
  # new_recordings: drive recordings not there before the reset.
  new_recordings() { recordings "$normal" "${name_re}N\.tmp$" | sed 's/\.tmp$//' | grep -vxF -e "$before" || true; }
  has_new() { [ -n "$(new_recordings)" ]; }
  wait_for 60 has_new || fail "no drive recording after the reset: $(recordings "$normal")"
  local first
  first=$(new_recordings | head -n 1)
  [[ "$first" =~ ^20310506-07h0[0-9]m[0-9]{2}s_FO_N$ ]] || fail "the first recording after the reset is $first.tmp"
  echo "ok: $first.tmp"
  check_gone
}

impact() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal event=$root/mnt/mmc/Event
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  wait_console "[Device Drv] recordMode:DRIVE" 30
  # The first drive start without a rear camera.
  in_order /wav/start_system.wav /wav/start_drive.wav /wav/start_record.wav /wav/check_rear.wav ||
    wait_for 20 in_order /wav/start_system.wav /wav/start_drive.wav /wav/start_record.wav /wav/check_rear.wav ||
    fail "the start prompts were not played in order: $(played_files)"
  echo "ok: start_system, start_drive, start_record, check_rear"
  # A second of samples since, the G-sensor's window filled.
  local reads
  reads=$(accel_reads)
  wait_for 30 accel_read_past $((reads + 150)) || fail "the accelerometer is not sampled"

  echo "== a knock of 1.8 g while driving"
  sim knock x 1.8 100 >/dev/null || fail "no knock"
  wait_console "[EVENT] First(Trig X)" 20
  wait_console "[APP] app Ui msg : APP_MSG_ID_UI_GSENSOR" 10
  wait_for 45 has_file "$event" "${name_re}E\.avi$" || fail "no closed impact recording: $(recordings "$event")"
  local f
  f=$(recordings "$event" "${name_re}E\.avi$" | head -n 1)
  "$bin/clipmend" "$event/$f" 1 >/dev/null 2>&1 || fail "clipmend's test refuses $f"
  echo "ok: Event/$f"

  echo "== a light knock raises no event"
  local before
  before=$(recordings "$event" | wc -l)
  sim knock x 0.5 100 >/dev/null || fail "no knock"
  more_events() { [ "$(recordings "$event" | wc -l)" -gt "$before" ]; }
  ! wait_for 30 more_events || fail "a light knock made an event file: $(recordings "$event")"
  [ "$(console_count "[EVENT] First(Trig")" -eq 1 ] || fail "the light knock was taken for an impact"
  echo "ok: no event file from the light knock"
  check_gone
}

# refreshes: the watchdog's refresh count.
refreshes() { sim watchdog | sed -n 's/.*"refreshes":\([0-9]*\).*/\1/p'; }
refreshed_past() { [ "$(refreshes)" -gt "$1" ]; }
fired() { sim watchdog | grep -q '"fired":[1-9]'; }

watchdog() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  "$bin/boardsim" run --root "$root" "$(dirname "$0")/../../sim/scenarios/watchdog_hang.txt" >"$root.cfg/run" 2>&1 &
  local run=$!
  echo "== the controller arms the watchdog and refreshes it"
  wait_for 30 refreshed_past 0 || fail "no refresh: $(sim watchdog)"
  sim watchdog | grep -q '"armed":true,"enabled":true,"interval":20' || fail "not armed with 20: $(sim watchdog)"
  # One refresh a pass: the count rises by one at a time.
  local last n changes=0
  last=$(refreshes)
  while [ "$changes" -lt 3 ]; do
    wait_for 15 refreshed_past "$last" || fail "the refreshes stopped at $last"
    n=$(refreshes)
    [ "$n" -eq $((last + 1)) ] || fail "refreshes went from $last to $n"
    last=$n
    changes=$((changes + 1))
  done
  echo "ok: refreshes rose one by one to $last"
  echo "== the controller hangs"
  local pid stopped took
  pid=$(grep '"what":"boot"' "$root/sim/events.jsonl" | head -1 | sed -n 's/.*"pid":\([0-9]*\).*/\1/p')
  [ -n "$pid" ] || fail "no pid of the controller"
  stopped=$(date +%s%3N)
  kill -STOP "$pid" || fail "cannot stop the controller"
  wait_for 60 fired || fail "the watchdog did not fire: $(sim watchdog)"
  took=$(($(date +%s%3N) - stopped))
  echo "fired ${took} ms after the stop"
  # 20 s after the last refresh, which came at most one period before the stop.
  [ "$took" -ge 15000 ] && [ "$took" -le 40000 ] || fail "the watchdog fired ${took} ms after the stop"
  grep '"src":"watchdog"' "$root/sim/events.jsonl" | grep -q '"what":"fire","why":"timeout"' || fail "no timeout fire event"
  wait_for 30 boots_at_least 2 || fail "the board did not boot again"
  wait "$run" || { cat "$root.cfg/run" >&2; fail "the scenario failed"; }
  echo "ok: reset by the watchdog, booted again, armed again"
  check_gone
}

# security_is MODE SPEED [PREV_MODE PREV_SPEED]: the security LED's setting,
# and the one before it.
security_is() {
  local want="\"security\":{\"mode\":\"$1\",\"speed\":\"$2\","
  local now
  now=$(sim leds) || return 1
  case "$now" in *"$want"*) ;; *) return 1 ;; esac
  [ $# -lt 4 ] || case "$now" in *"\"previous\":{\"mode\":\"$3\",\"speed\":\"$4\","*) ;; *) return 1 ;; esac
}

leds() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  echo "== no card: status, microphone and Wi-Fi blink together"
  sim_wait led status blink:600 30 || fail "the status LED: $(sim leds)"
  sim_wait led mic blink:600 5 || fail "the microphone LED: $(sim leds)"
  sim_wait led wifi blink:600 5 || fail "the Wi-Fi LED: $(sim leds)"
  echo "ok: mode 21"

  echo "== a card, the recording, a manual event"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  wait_for 30 security_is 5 700 || fail "the security LED is not on: $(sim leds)"
  sim_wait led status on 30 || fail "the status LED is not steady while recording: $(sim leds)"
  local answer
  answer=$(sim key event short) || fail "no key: $answer"
  wait_for 10 security_is 10 3000 || fail "no event dimming: $(sim leds)"
  wait_for 15 security_is 5 700 10 3000 || fail "the event dimming did not end: $(sim leds)"
  local held
  held=$(sim leds | sed -n 's/.*"previous":{"mode":"10","speed":"3000","for_s":\([0-9.]*\)}.*/\1/p')
  echo "ok: the event dimming held ${held:-?} s"
  awk -v h="${held:-0}" 'BEGIN { exit !(h >= 1 && h <= 10) }' || fail "the event dimming held $held s"
  check_gone
}

gps() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  sim gps replay "$(cd "$(dirname "$0")/../../sim/gps" && pwd)/drive_loop.nmea" loop >/dev/null ||
    fail "the receiver does not replay the drive"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  echo "== the drive on the GPS line"
  wait_console "[EVENT] GPS Connect." 30
  wait_console "[EVENT] GPS Receive OK." 30
  wait_console "app Ui msg : APP_MSG_ID_UI_GPS_RECEIVE_OK" 10
  wait_console "[EVENT] Time Sync." 10
  wait_console "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC" 10
  echo "ok: connect, receive and the clock post reached the controller"
  echo "== the receiver falls silent"
  local before after took
  before=$(date +%s.%N)
  sim gps off >/dev/null
  wait_console "[EVENT] GPS Disconnect." 30
  after=$(date +%s.%N)
  took=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", a - b }')
  echo "ok: lost ${took} s after the last sentence"
  # Three silent seconds are no loss; a late detection only costs time.
  awk -v t="$took" 'BEGIN { exit !(t >= 3) }' || fail "lost after $took s"
  wait_console "app Ui msg : APP_MSG_ID_UI_GPS_DISCONNECT" 10
  check_gone
}

# roadrec_pid: the board's roadrec.
roadrec_pid() {
  local p
  for p in $(board_pids); do
    tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | head -1 | grep -q '/mnt/blackbox/bin/roadrec$' && echo "$p"
  done
  return 0
}
# recording_unit: the board up with a fresh card, recording in drive.
recording_unit() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  wait_for 60 has_file "$root/mnt/mmc/Normal" "${name_re}N\.tmp$" ||
    fail "no drive recording: $(recordings "$root/mnt/mmc/Normal")"
}

# parked_unit: a recording unit whose ignition went off, recording in park.
parked_unit() {
  recording_unit
  wait_console "[Device Drv] recordMode:DRIVE" 30
  sim acc off >/dev/null || fail "no acc off"
  wait_console "AppRecordStop end(type:7)." 20
  wait_console "[Device Drv] recordMode:PARK" 60
  echo "ok: parked"
}

# none_open: no recording on the card is left open (".tmp").
none_open() {
  local left
  left=$(cd "$(card_store)" && ls */*.tmp 2>/dev/null || true)
  [ -z "$left" ] || fail "recordings left open on the card: $left"
}

# calls_of NAME: the recorded calls of that stand-in.
calls_of() { grep -c "\"name\":\"$1\"" "$root/sim/calls.jsonl" 2>/dev/null || true; }
has_call() { [ "$(calls_of "$1")" -ge 1 ]; }

encoder_dead() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  wait_console "[APP] app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED" 30
  local pid
  pid=$(roadrec_pid | head -1)
  [ -n "$pid" ] || fail "no roadrec on the board"
  echo "== roadrec ($pid) is killed while recording"
  kill -KILL "$pid"
  wait_console "Encoder heart beat is stopped. What?. Encoder process is dead." 100
  wait_for 20 has_call dmesg || fail "dmesg was not called"
  wait_console "[APP] [KERNEL] [   75.125004] venc: channel 0 idle" 5
  wait_console "[APP] AppSystemPowerOff - command:7, subtype:9" 10
  # The reset's own path: the external watchdog forced, then reboot.
  wait_console "[System Reboot]" 30
  wait_for 30 boots_at_least 2 || fail "no second boot"
  echo "ok: heartbeat lost, kernel lines logged, reset"
  check_gone
}

# peer_as_roadrec [SETUP...]: the test peer in roadrec's place, the board up,
# SETUP run as a command (sim settings before the card), then the card in.
peer_as_roadrec() {
  [ -x "$peer" ] || fail "no test peer given"
  rm -f "$root/mnt/blackbox/bin/roadrec"
  ln -s "$(readlink -f "$peer")" "$root/mnt/blackbox/bin/roadrec" || fail "cannot put the peer in place"
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  [ $# -eq 0 ] || "$@"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
}

start_timeout() {
  peer_as_roadrec
  wait_console "[APP] AppRecordStart end." 60
  echo "== a roadrec that never answers"
  wait_console "Encoder start is requested. but encoder didn't response(61440)" 90
  wait_console "[APP] AppSystemPowerOff - command:7, subtype:5" 10
  echo "ok: start time-out, reset"
  check_gone
}

# park_switch: the ignition goes off while recording: the drive recording
# stops (type 7) and park recording starts; a minute later park events count
# again; the ignition on stops it (type 3) and drive recording starts anew.
park_switch() {
  recording_unit
  local normal=$root/mnt/mmc/Normal
  wait_console "[Device Drv] recordMode:DRIVE" 30

  echo "== the ignition goes off while recording"
  sim acc off >/dev/null || fail "no acc off"
  wait_console "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT(recordMode:0)" 15
  wait_console " Park Event Disable(1) " 5
  wait_console "AppRecordStop end(type:7)." 10
  wait_for 20 played_at_least /wav/start_park.wav 1 || fail "start_park was not played: $(played_files)"
  wait_console "app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(7)" 60
  wait_console "AppRecordStart start. startType:1, recordMode:1" 20
  wait_console "[Device Drv] recordMode:PARK" 60
  board_on || fail "the board went off with the ignition"
  echo "ok: drive stopped with type 7, park recording started"
  wait_console " Park Event Enable(0) " 75
  echo "ok: park events count again after a minute"

  echo "== the ignition comes on"
  local before
  before=$(recordings "$normal" "${name_re}N\.(avi|tmp)$" | wc -l)
  sim acc on >/dev/null || fail "no acc on"
  wait_console "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_IN(recordMode:1)" 15
  wait_console "AppRecordStop end(type:3)." 10
  more_drive() { [ "$(recordings "$normal" "${name_re}N\.(avi|tmp)$" | wc -l)" -gt "$before" ]; }
  wait_for 90 more_drive || fail "no new drive recording: $(recordings "$normal")"
  echo "ok: stop type 3, a new drive recording"
  check_gone
}

# low_voltage: parked, the supply stays below the cut-off: a last motion
# recording, the battery-cut prompt, the stop (type 15) and the power-off;
# every recording on the card is closed.
low_voltage() {
  parked_unit

  echo "== the supply falls below the cut-off (12.0 V) for a minute"
  sim supply 11.2 >/dev/null || fail "no supply change"
  wait_console "app Ui msg : APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE" 100
  wait_for 20 played_at_least /wav/battary_cut.wav 1 || fail "battary_cut was not played: $(played_files)"
  wait_console "AppRecordStop end(type:15)." 20
  wait_console "[APP] AppSystemPowerOff - command:8" 60
  wait_for 30 board_off || fail "the board stayed on"
  grep -q '"what":"power off"' "$root/sim/events.jsonl" || fail "no power off"
  local writes
  writes=$(hold_dropped)
  echo "ok: the last motion recording, battary_cut, stop type 15, power off (line 228: $writes)"
  none_open
  local store
  store=$(card_store)
  has_file "$store/Motion" "${name_re}M\.avi$" || has_file "$store/Parking" "${name_re}P\.avi$" ||
    fail "no closed park recording: $(cd "$store" && ls -R)"
  echo "ok: every recording closed: $(cd "$store" && ls */*.avi | tr '\n' ' ')"
  check_gone
}

# heat: parked (the ramp of heat events is on only in park here, as nothing
# switches them on in drive yet), the processor above its power-off
# threshold (100 C) for its wait: high_temp, a last motion recording, the stop
# (type 14) and the power-off (command 10).
heat() {
  parked_unit

  echo "== the processor at 105 C"
  sim temp 105 >/dev/null || fail "no temperature change"
  wait_console "app Ui msg : APP_MSG_ID_UI_TEMP_POWER_OFF" 100
  # The parked scene moves: a motion event may be running already, and is then the last one.
  last_motion() {
    console_has ">>>>> start motion(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<" ||
      console_has ">>>>> wait for finishing motion(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<"
  }
  wait_for 5 last_motion || fail "no last motion recording after the heat"
  wait_for 20 played_at_least /wav/high_temp.wav 1 || fail "high_temp was not played: $(played_files)"
  wait_console "AppRecordStop end(type:14)." 90
  wait_console "[APP] AppSystemPowerOff - command:10" 60
  wait_for 30 board_off || fail "the board stayed on"
  local writes
  writes=$(hold_dropped)
  echo "ok: high_temp, the last motion recording, stop type 14, power off (line 228: $writes)"
  none_open
  local store
  store=$(card_store)
  has_file "$store/Motion" "${name_re}M\.avi$" || fail "no closed motion recording: $(recordings "$store/Motion")"
  echo "ok: the last motion recording closed: $(recordings "$store/Motion" '\.avi$' | tail -n 1)"
  check_gone
}

# u16|u8|f32 FILE OFFSET: one little-endian field of a record.
field_of() {
  case "$1" in
  u16) od -An -t u2 -j "$3" -N 2 "$2" | tr -d ' ' ;;
  u8) od -An -t u1 -j "$3" -N 1 "$2" | tr -d ' ' ;;
  f32) od -An -t f4 -j "$3" -N 4 "$2" | tr -d ' ' ;;
  esac
}

# The supply, the temperature and the drive on the GPS line.
userdata_board() {
  sim supply 12.6 >/dev/null || fail "no supply"
  sim temp 45 >/dev/null || fail "no temperature"
  sim gps replay "$1" loop >/dev/null || fail "the receiver does not replay the drive"
}

userdata() {
  local nmea
  nmea="$(cd "$(dirname "$0")/../../sim/gps" && pwd)/drive_loop.nmea"
  peer_as_roadrec userdata_board "$nmea"
  local peerq=(env BB_ROOT="$root" "$bin/ipcpeer")
  local start=$root/4001.bin
  "${peerq[@]}" recv --type 4000 --id 4001 --timeout 90 --file "$start" >/dev/null || fail "no start command 4001"
  [ "$(stat -c %s "$start")" = 772 ] || fail "4001 carries $(stat -c %s "$start") bytes"
  echo "== the peer reports the start (recording, user data at 20 a second)"
  {
    head -c 20 "$start"; printf '\x01\x00\x00\x00'; dd if="$start" bs=1 skip=24 count=396 2>/dev/null
    printf '\x14\x00\x00\x00\x01'; dd if="$start" bs=1 skip=425 2>/dev/null
  } >"$root/1084.bin"
  [ "$(stat -c %s "$root/1084.bin")" = 772 ] || fail "the report is not 772 bytes"
  "${peerq[@]}" send --type 1000 --id 1084 --file "$root/1084.bin" >/dev/null || fail "cannot send 1084"
  # The track's latitudes in decimal degrees.
  local lats
  lats=$(awk -F, '/RMC/ && $3 == "A" { d = int($4 / 100); printf "%.6f\n", d + ($4 - d * 100) / 60 }' "$nmea" | sort -u)
  [ -n "$lats" ] || fail "no fix in the track"
  local i rec prev_ms=0 ms n=0 fixed=0 lat
  for i in $(seq 1 1200); do
    rec=$root/4042.bin
    "${peerq[@]}" recv --type 4000 --id 4042 --timeout 10 --file "$rec" >/dev/null || fail "no record 4042 (after $n)"
    [ "$(stat -c %s "$rec")" = 338 ] || fail "a record of $(stat -c %s "$rec") bytes"
    [ "$(head -c 5 "$rec" | tail -c 1)" = R ] || fail "byte 4 is not R"
    n=$((n + 1))
    ms=$(($(od -An -t u4 -j 6 -N 4 "$rec" | tr -d ' ') * 1000 + $(od -An -t u4 -j 10 -N 4 "$rec" | tr -d ' ') / 1000))
    # Each record waits its 50 ms after the one before.
    [ "$prev_ms" = 0 ] || [ $((ms - prev_ms)) -ge 50 ] || fail "records $((ms - prev_ms)) ms apart"
    prev_ms=$ms
    [ "$n" -ge 3 ] || continue
    [ "$(field_of u16 "$rec" 26)" = 126 ] || fail "supply $(field_of u16 "$rec" 26) at offset 26"
    [ "$(field_of u8 "$rec" 30)" = 45 ] || fail "temperature $(field_of u8 "$rec" 30) at offset 30"
    if [ $(($(field_of u8 "$rec" 5) & 4)) != 0 ]; then
      lat=$(field_of f32 "$rec" 39)
      printf '%s\n' "$lats" | awk -v l="$lat" '{ d = $1 - l; if (d < 0) d = -d; if (d <= 0.0001) f = 1 } END { exit !f }' ||
        fail "latitude $lat is not on the track"
      fixed=$((fixed + 1))
      [ "$fixed" -ge 5 ] && break
    fi
  done
  [ "$fixed" -ge 5 ] || fail "no record with GPS reception in $n"
  echo "ok: $n records, 12.6 V, 45 C, the track's latitude $lat"
  check_gone
}

# phone PATH [CURL ARGS...]: "STATUS BODY" of a GET from the phone.
phone() {
  local target=$1 code
  shift
  code=$(curl -s --max-time 60 -o "$root.cfg/body" -w '%{http_code}' "$@" "http://$phone_address$target")
  echo "$code $(cat "$root.cfg/body" 2>/dev/null)"
}
# phone_status PATH [CURL ARGS...]: the status alone.
phone_status() { phone "$@" | cut -d' ' -f1; }
# expect_status STATUS PATH [CURL ARGS...]
expect_status() {
  local want=$1 got
  shift
  got=$(phone_status "$@")
  [ "$got" = "$want" ] || fail "$1 answered $got, not $want"
  echo "ok: $1 $want"
}
# answer_when TEXT: once the controller logged TEXT, the answer that its
# handler (not built yet) would give the waiting request.
answer_when() {
  wait_console "$1" 30
  BB_ROOT=$root "$bin/ipcpeer" send --type 7000 --id 7005 >/dev/null || fail "no answer sent"
}

phone_session() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  wait_for 30 test -s "$root/sim/net/tcp/80" || fail "no HTTP server on port 80: $(sim net)"
  phone_address=$(cat "$root/sim/net/tcp/80")
  echo "== the phone on $phone_address"

  expect_status 400 /getinformation
  expect_status 200 "/verifypassword?password=40917263"
  local info
  info=$(phone /getinformation)
  [[ "$info" =~ ^200\ \{.*\"model\":\"TZ84_\(EN\)\" ]] || fail "the information is $info"
  echo "ok: /getinformation ${info#200 }"
  local status
  status=$(phone /getstatus)
  [[ "$status" =~ ^200\ \{\"recmode\":1, ]] || fail "the status is $status"
  echo "ok: /getstatus ${status#200 }"
  expect_status 400 /getstatus --interface 127.0.0.2
  expect_status 400 "/verifypassword?password=12345678"

  echo "== recording stopped by the phone (the controller's answers stand in for its handlers)"
  local stop=$root.cfg/stop
  phone_status "/setcommand?command=recstop" >"$stop" &
  answer_when "app Ui msg : APP_MSG_ID_UI_NETWORK_LIVE_STOP"
  answer_when "app Ui msg : APP_MSG_ID_UI_NETWORK_VOD_STOP"
  answer_when "app Ui msg : APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP"
  wait
  [ "$(cat "$stop")" = 200 ] || fail "recstop answered $(cat "$stop")"

  echo "== new access-point credentials"
  expect_status 400 "/setnetwork?id=car&password=1234567"
  expect_status 200 "/setnetwork?id=car&password=12345678"
  local user=$root/mnt/userdata/network_ap.cfg
  wait_for 30 file_has "$user" 'SSID="MYAP_car"' || fail "roadlink's user file: $(cat "$user" 2>&1)"
  echo "ok: $(grep -F SSID= "$user")"
  local logs
  logs=$(find "$root" -name '*.log' -type f)
  ! grep -lF -e 40917263 -e 12345678 $logs || fail "a password in a log"
  echo "ok: no password in $(echo "$logs" | wc -l) logs"
  check_gone
}

# orderly_stop TYPE: the power-off stop of that type, roadrec's stop, the
# quick power-off's last steps and the board off with the power hold low.
orderly_stop() {
  wait_for 20 played_at_least /wav/power_off_ring.wav 1 || fail "power_off_ring was not played: $(played_files)"
  wait_console "Request record poweroff stop. stop type:$1" 10
  wait_console "IPC_MSG_TYPE_ROADREC - command:4005," 5
  wait_console "[RECORD] RecordPowerOffStop End" 30
  wait_console "Bye-Bye" 20
  wait_for 20 board_off || fail "the board stayed on"
  local writes
  writes=$(hold_dropped)
  grep -q '"what":"power off"' "$root/sim/events.jsonl" || fail "no power off"
  ! grep -q '"why":"supercapacitor empty"' "$root/sim/events.jsonl" || fail "the supercapacitor ran out first"
  echo "ok: power_off_ring, stop type $1, Bye-Bye, line 228: $writes, power off"
}

# last_closed: every recording on the card closed, the last drive one an ".avi".
last_closed() {
  none_open
  local last
  last=$(recordings "$(card_store)/Normal" "${name_re}N\.avi$" | tail -n 1)
  [ -n "$last" ] || fail "no closed drive recording: $(cd "$(card_store)" && ls -R)"
  "$bin/clipmend" "$(card_store)/Normal/$last" 1 >/dev/null 2>&1 || fail "clipmend's test refuses $last"
  echo "ok: the last recording Normal/$last is closed"
}

acc_off_stop() {
  BB_ROOT=$root "$bin/sysenvtool" set AUTO_PARK 0 >/dev/null || fail "cannot store the setting"
  recording_unit
  wait_console "[Device Drv] recordMode:DRIVE" 30
  wait_for 60 written "$root/mnt/mmc/Normal" N || fail "the drive recording holds no frames"
  echo "== the ignition goes off, parking off"
  sim acc off >/dev/null || fail "no acc off"
  wait_console "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT(recordMode:0)" 15
  wait_console "Quick Power Off - Noti:1, Record:1, Type:18" 5
  orderly_stop 18
  last_closed
  check_gone
}

supply_cut_stop() {
  sed 's/^supercap = 1$/supercap = 5/' "$root.cfg/board.ini" >"$root.cfg/board_reserve.ini"
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board_reserve.ini" --boot >/dev/null ||
    fail "the board did not come up"
  sim_up=1
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  wait_console "[Device Drv] recordMode:DRIVE" 30
  wait_for 60 written "$normal" N || fail "the drive recording holds no frames"
  echo "== the supply is cut while recording"
  sim supply cut >/dev/null
  wait_console "[EVENT] DC - OUT(DRIVE)" 5
  orderly_stop 19
  last_closed
  echo "== the next boot repairs nothing"
  local boots_before
  boots_before=$(boots)
  sim supply 12.6 >/dev/null || fail "the board did not boot again"
  wait_for 30 boots_at_least $((boots_before + 1)) || fail "no boot"
  wait_console "app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED" 60
  ! console_has "RECORD_VVR_FileMan_Recovery" || fail "a recording was repaired"
  echo "ok: recording again, nothing repaired"
  check_gone
}

park_events() {
  sed 's/^supercap = 1$/supercap = 5/' "$root.cfg/board.ini" >"$root.cfg/board.ini.new"
  mv "$root.cfg/board.ini.new" "$root.cfg/board.ini"
  # A still picture: no motion events while parked.
  printf 'static\n' >"$root/sim/camera0.scene"
  parked_unit
  wait_console " Park Event Enable(0) " 75
  echo "== three knocks while parked"
  local n reads
  for n in 1 2 3; do
    reads=$(accel_reads)
    wait_for 30 accel_read_past $((reads + 150)) || fail "the accelerometer is not sampled"
    sim knock x 1.8 100 >/dev/null || fail "no knock"
    wait_console "[Park Event] GSENSOR:$n, motion:" 20
    ended() { [ "$(console_count "app Ui msg : APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED")" -ge "$n" ]; }
    wait_for 60 ended || fail "impact event $n did not end"
  done
  echo "ok: three park events counted"
  echo "== the supply is cut"
  sim supply cut >/dev/null
  wait_console "[EVENT] DC - OUT(PARK)" 5
  wait_console "Park Event Save. G:3, M:0, " 20
  wait_for 20 board_off || fail "the board stayed on"
  local file=$(card_store)/.CONFIG/parkevent.txt
  [ "$(stat -c %s "$file")" = 128 ] || fail "parkevent.txt is $(stat -c %s "$file") bytes"
  local text
  text=$(tr -d '\0' <"$file")
  [[ "$text" =~ ^[0-9]{4}/[0-9]{2}/[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$'\n'3$'\n'0$'\n'[0-9]{4}/[0-9]{2}/[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] ||
    fail "parkevent.txt holds: $(od -c "$file" | head -5)"
  [ "$(tr -d '\0' <"$file" | wc -c)" -eq "$(head -c 128 "$file" | tr -d '\0' | wc -c)" ] || fail "no zeros to 128"
  echo "ok: parkevent.txt $(echo $text)"
  echo "== the next boot with the ignition on"
  local boots_before
  boots_before=$(boots)
  sim acc on >/dev/null || fail "no acc on"
  sim supply 12.6 >/dev/null || fail "the board did not boot again"
  wait_for 30 boots_at_least $((boots_before + 1)) || fail "no boot"
  wait_console "Park Event Load. G:3, M:0, " 60
  wait_console "APP_MSG_TYPE_UI param - 256, 3, 0" 60
  echo "ok: the counts loaded and announced at the drive start"
  check_gone
}

# settings_start: the stored settings at card-ready. The ignition off before
# the card goes in, automatic parking on: park recording from the start;
# with the ignition on, drive with the GPS supply (line 226) up.
gps_line_is() { [[ "$(line_writes 226)" == *"$1 " ]]; }
settings_start() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  sim acc off >/dev/null || fail "no acc off"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  wait_console "[PARK RECORD]" 60
  wait_console "AppRecordStart start. startType:0, recordMode:1" 30
  wait_console "record msg : RECORD_MSG_ID_ROADREC_ENCODING_START(recordMode:1," 30
  wait_console "[Device Drv] recordMode:PARK" 60
  wait_console "GPS_POWER_MODE_PARK : 1" 5
  ! console_has "[DRIVE RECORD]" || fail "drive was chosen with the ignition off"
  echo "ok: [PARK RECORD] at card-ready, park recording started"
  check_gone
}
settings_drive_start() {
  recording_unit
  wait_console "[DRIVE RECORD]" 5
  wait_console "[Device Drv] recordMode:DRIVE" 30
  wait_for 10 gps_line_is 1 || fail "line 226 writes: $(line_writes 226)"
  echo "ok: [DRIVE RECORD], line 226 high"
  check_gone
}

# settings_park_refused: automatic parking off and the ignition off before the
# card goes in: power_off_ring at card-ready, the hold drops, nothing recorded.
settings_park_refused() {
  BB_ROOT=$root "$bin/sysenvtool" set AUTO_PARK 0 >/dev/null || fail "cannot store the setting"
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  sim acc off >/dev/null || fail "no acc off"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  wait_console "[PARK RECORD]" 60
  wait_for 20 played_at_least /wav/power_off_ring.wav 1 || fail "power_off_ring was not played: $(played_files)"
  wait_for 20 board_off || fail "the board stayed on"
  hold_dropped >/dev/null
  local made
  made=$(cd "$(card_store)" && ls Normal/* Motion/* Parking/* 2>/dev/null | grep -E '\.(avi|tmp)$' || true)
  [ -z "$made" ] || fail "recordings made: $made"
  echo "ok: power_off_ring, the hold dropped, no recording"
  check_gone
}

# settings_speaker_off: speaker step 0 stored: the mixer's lineout volume is
# 0 once the prompts are played, and start_drive is still played.
lineout_zero() { sim mixer | grep -q '"lineout volume":{"value":0,'; }
settings_speaker_off() {
  BB_ROOT=$root "$bin/sysenvtool" set SPEAKER_VOLUME 0 >/dev/null || fail "cannot store the setting"
  recording_unit
  wait_for 30 played_at_least /wav/start_drive.wav 1 || fail "start_drive was not played: $(played_files)"
  wait_for 30 lineout_zero || fail "lineout volume: $(sim mixer)"
  echo "ok: start_drive played, lineout volume 0"
  check_gone
}

# settings_rear_boot: a rear camera plugged before the card goes in is waited
# for at card-ready, so the first start already records it (the recorder sets
# up the rear channel of the first drive recording).
settings_rear_boot() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  sim rear plug 1920 >/dev/null || fail "no rear camera"
  drive_new_card || fail "cannot make the card"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  wait_console "[RearCam] Wait Ready Complete(1)." 60
  wait_console "[RECORD] Init Start. rearIndex[0]:1,rearResolution[0]:1920" 30
  wait_console "[RECORD-VVR] << REAR1(1920X1080)" 30
  local normal=$root/mnt/mmc/Normal
  wait_for 60 has_file "$normal" "${name_re}N\.tmp$" || fail "no drive recording: $(recordings "$normal")"
  [ "$(console_count "RECORD_MSG_ID_ROADREC_ENCODING_START")" -eq 1 ] || fail "the recording was restarted"
  echo "ok: the first drive recording has the rear channel"
  check_gone
}

# settings_park_counts: a park period stored on the card and the ignition off
# at boot: card-ready chooses park and the period's counts continue.
settings_park_counts() {
  "$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
  sim_up=1
  sim acc off >/dev/null || fail "no acc off"
  drive_new_card || fail "cannot make the card"
  mkdir -p "$(card_store)/.CONFIG"
  { printf '2026/01/02 03:04:05\n3\n0\n2026/01/02 04:05:06\n'; head -c 84 /dev/zero; } >"$(card_store)/.CONFIG/parkevent.txt"
  [ "$(stat -c %s "$(card_store)/.CONFIG/parkevent.txt")" = 128 ] || fail "parkevent.txt is not 128 bytes"
  sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
  wait_console "[PARK RECORD]" 60
  wait_console "Park Event Start Number G:3, M:0" 30
  echo "ok: parked from card-ready, the counts continue"
  check_gone
}

case "$scenario" in
drive) drive ;;
phone_session) phone_session ;;
gps) gps ;;
encoder_dead) encoder_dead ;;
start_timeout) start_timeout ;;
userdata) userdata ;;
impact) impact ;;
nocard) nocard ;;
supply_events) supply_events ;;
park_switch) park_switch ;;
low_voltage) low_voltage ;;
heat) heat ;;
acc_off_stop) acc_off_stop ;;
supply_cut_stop) supply_cut_stop ;;
park_events) park_events ;;
rtc_names) rtc_names ;;
watchdog) watchdog ;;
settings_start) settings_start ;;
settings_drive_start) settings_drive_start ;;
settings_park_refused) settings_park_refused ;;
settings_speaker_off) settings_speaker_off ;;
settings_rear_boot) settings_rear_boot ;;
settings_park_counts) settings_park_counts ;;
leds) leds ;;
*) fail "unknown scenario $scenario" ;;
esac
echo "PASS"
