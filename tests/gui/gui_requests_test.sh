#!/usr/bin/env bash
# The GUI's requests reach the real controller: on a simulated board with a
# ready card, a board program runs GuiThread and posts 353, 311 and 250 (3, 4)
# through the GUI's posters; the controller's dispatcher logs the three
# messages in that order.
# usage: gui_requests_test.sh BINDIR POSTER
set -euo pipefail
bin=$1
poster=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_guireq_XXXXXX")
. "$(dirname "$0")/gui_lib.sh"


mkdir -p "$root.cfg"
printf '[env]\nBB_DEBUG_APP = 2\n' >"$root.cfg/board.ini"
gui_layout link || fail "cannot lay out the board root"
ln -s "$(readlink -f "$poster")" "$root/mnt/blackbox/bin/gui_request_post"
echo 8 >"$root/sim/camera.downscale"

"$bin/boardsim" up --root "$root" --config "$root.cfg/board.ini" --boot >/dev/null || fail "the board did not come up"
sim_up=1
drive_new_card || fail "cannot make the card"
sim card insert "$card_name" >/dev/null || fail "cannot insert the card"
wait_console "[APP] IPC App Interface - create ok" 30
wait_console "[APP] app Ui msg : APP_MSG_ID_SYSTEM_SD0_INSERT" 60

echo "== three GUI requests through GuiThread"
mark=$(($(wc -l <"$root/sim/console.log") + 1))
answer=$(sim launch /mnt/blackbox/bin/gui_request_post) || fail "no launch"
pid=$(echo "$answer" | sed -n 's/.*"pid":\([0-9]*\).*/\1/p')
[ -n "$pid" ] || fail "the launch gave no pid: $answer"
wait_console "[GUI] gui_request_post: posted" 30
wait_console "IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION. g:3, m:4" 30
at=$mark
for text in "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_LOADSETTING" "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_ENTER_SETTING" \
  "[APP] app Ui msg : IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION. g:3, m:4"; do
  n=$(line_of "$text" "$at")
  [ "$n" -gt 0 ] || fail "\"$text\" is missing or out of order (after line $at)"
  at=$n
done
echo "ok: the controller logged LOADSETTING, ENTER_SETTING and PARK_EVENT_NOTIFICATION in that order"

kill -TERM "$pid"
wait_for 20 program_ended "$pid" 0 || fail "no \"program ended\" of $pid with status 0"
console_has "[GUI] gui_request_post: ended" || fail "no end line"
echo "ok: the poster ended on SIGTERM"
