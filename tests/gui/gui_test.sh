#!/usr/bin/env bash
# roadui on the simulated board beside the real controller: the board boots
# roadctl, a card is ready, the simulator launches roadui -sPLAY; its banner,
# start mode, display set-up and stand-ins show on the console; SIGINT leaves
# it running, SIGTERM ends it with status 1; a second one killed with SIGSEGV
# tells the controller. Last, roadui -h prints the usage and ends with 0.
# usage: gui_test.sh BINDIR
set -euo pipefail
bin=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_gui_XXXXXX")
. "$(dirname "$0")/gui_lib.sh"

alive() { kill -0 "$1" 2>/dev/null; }

mkdir -p "$root.cfg"
printf '[env]\nBB_DEBUG_APP = 2\n' >"$root.cfg/board.ini"
gui_layout link || fail "cannot lay out the board root"
echo 8 >"$root/sim/camera.downscale"

# A ready card keeps the controller running (without one it resets the unit
# after its announcements).
"$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
sim_up=1
drive_new_card || fail "cannot make the card"
sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
wait_console "[APP] IPC App Interface - create ok" 30
wait_console "[APP] app Ui msg : APP_MSG_ID_SYSTEM_SD0_INSERT" 60

echo "== roadui -sPLAY starts beside the controller"
mark=$(($(wc -l <"$root/sim/console.log") + 1))
pid=$(gui_launch -sPLAY) || fail "no launch"
[ -n "$pid" ] || fail "the launch gave no pid"
sim_wait event "\"what\":\"launch\",\"program\":\"/mnt/blackbox/bin/roadui\",\"pid\":$pid" 10 ||
  fail "no launch event for $pid"
wait_console "[GUI] stand-in IPCGuiInterfaceThread(7)" 30
at=$mark
for text in " Rivozedi Gui Info" " Version - 0.20" "[GUI] Gui Curr Path:/mnt/blackbox/bin(" \
  "Start Mode - PLAY(7)" "[SYSENV] SettingSetDebeg: mode 0, model TZ84, Gui-Config" "Gui start. type:7" \
  "[GUI] GUI backup config load" "[GUI] SDL_Init() OK" "[GUI] Video Info. w = 800, h = 480, pixel = 32" \
  "[GUI] Surface Info. w = 800, h = 480, pixel = 32" "[FileList] Init(item size:12, total:770600)" "[GPSSense App] GPSSense App, ID:10, Dbg:0" \
  "[GUI] GuiInit - create ok : pid - $pid, tid - " "[GUI] IPC Gui Interface - create ok : pid - $pid, tid - "; do
  n=$(line_of "$text" "$at")
  [ "$n" -gt 0 ] || fail "\"$text\" is missing or out of order (after line $at)"
  at=$n
done
echo "ok: banner, start mode and the start-up steps in order"

echo "== SIGINT leaves it running, SIGTERM ends it"
kill -INT "$pid"
wait_console "RoadUi Aborted by signal SIGINT (2).." 10
wait_console "RoadUi SIGINT.." 10
alive "$pid" || fail "roadui ended on SIGINT"
kill -TERM "$pid"
wait_console "gui stoppped in handler" 20
wait_for 20 program_ended "$pid" 1 || fail "no \"program ended\" of $pid with status 1"
console_has "RoadUi Aborted by signal SIGTERM (15).." || fail "no SIGTERM line"
console_has "[GUI] SDLDestroy End." || fail "no display tear-down"
echo "ok: SIGINT goes on, SIGTERM ends with status 1"

echo "== a second roadui killed with SIGSEGV tells the controller"
before=$(console_count "stand-in IPCGuiInterfaceThread(7)")
pid=$(gui_launch -sPLAY) || fail "no second launch"
started_again() { [ "$(console_count "stand-in IPCGuiInterfaceThread(7)")" -gt "$before" ]; }
wait_for 30 started_again || fail "the second roadui did not start"
kill -SEGV "$pid"
wait_console "gui process send IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR msg in handler" 20
wait_console "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR(11)" 20
wait_for 20 program_ended "$pid" 1 || fail "no \"program ended\" of $pid with status 1"
echo "ok: the controller got IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR(11)"

echo "== roadui -h"
set +e
help=$("$bin/roadui" -h)
status=$?
set -e
[ "$status" -eq 0 ] || fail "roadui -h ended with $status"
grep -qxF "Usage: ./roadui [OPTION]" <<<"$help" || fail "no usage: $help"
grep -qxF "CAPTURE         : capture(bmp image) all popups" <<<"$help" || fail "the usage is cut: $help"
echo "ok: roadui -h prints the usage and ends with 0"

"$bin/boardsim" down --root "$root" >/dev/null || fail "boardsim down failed"
sim_up=
left=$(board_pids)
[ -z "$left" ] || fail "board processes left: $(ps -o pid=,args= -p $(echo $left | tr ' ' ,))"
echo "ok: no board process left"
