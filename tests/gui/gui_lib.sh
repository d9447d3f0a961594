# The GUI on a simulated board, beside the unit of tests/drive. Sourced with
# $bin (the folder of the built programs) and $root (a fresh board root, not
# made yet) set; it brings drive_lib.sh's helpers (sim, sim_wait,
# console_has, board_pids, ...).

. "$(dirname "${BASH_SOURCE[0]}")/../drive/drive_lib.sh"

# gui_layout [link]: the unit of drive_layout, and roadui where the board has
# it ("/mnt/blackbox/bin"). A test that starts roadui itself passes the board
# path "/mnt/blackbox/bin/roadui" as argv[0], so that its program directory
# is a board path.
gui_layout() {
  drive_layout "$@" || return 1
  if [ "${1:-}" = link ]; then
    ln -s "$(readlink -f "$bin/roadui")" "$root/mnt/blackbox/bin/roadui"
  else
    install -m 0755 "$bin/roadui" "$root/mnt/blackbox/bin/roadui"
  fi
}

# gui_launch ARGS...: starts /mnt/blackbox/bin/roadui on the running board;
# prints its pid.
gui_launch() {
  local answer
  answer=$(sim launch /mnt/blackbox/bin/roadui "$@") || return 1
  echo "$answer" | sed -n 's/.*"pid":\([0-9]*\).*/\1/p'
}

# program_ended PID STATUS: the simulator reported that end.
program_ended() {
  sim wait event "\"what\":\"program ended\",\"pid\":$1,\"status\":$2" 0 >/dev/null 2>&1
}

# line_of TEXT [FROM]: the number of the first console line from FROM on
# that holds TEXT (0 when there is none).
line_of() {
  awk -v text="$1" -v from="${2:-1}" 'NR >= from && index($0, text) { print NR; found = 1; exit }
    END { if (!found) print 0 }' "$root/sim/console.log"
}

# The board's end on exit (KEEP_BOARD keeps the root); set sim_up=1 once the
# board is up. fail prints the console's last lines and ends the test.
sim_up=
cleanup() {
  [ -n "${KEEP_BOARD:-}" ] && { echo "board root kept: $root" >&2; return 0; }
  [ -n "$sim_up" ] && "$bin/boardsim" down --root "$root" >/dev/null 2>&1
  BB_ROOT=$root "$bin/ipcpeer" remove >/dev/null 2>&1 || true
  rm -rf "$root" "$root.cfg"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$root/sim/console.log" ]; then
    echo "-- the last lines of sim/console.log" >&2
    tail -n 60 "$root/sim/console.log" >&2
  fi
  exit 1
}

wait_console() { wait_for "$2" console_has "$1" || fail "no \"$1\" within $2 s"; }
