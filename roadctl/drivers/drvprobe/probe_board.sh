# Sourced by the drvprobe shell tests after `probe=$1 boardsim=$2`: brings up a
# simulated board in a fresh root named after $1 and ends it on exit; `ctl`
# sends a control command (a failure sets fail); `pid` is the probe run in the
# background, if any, killed on exit; `wait_line FILE TEXT SECONDS` waits for
# TEXT in FILE (missing: says so, shows FILE and sets fail).
# usage: . probe_board.sh NAME
root=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
fail=0
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  "$boardsim" down --root "$root" >/dev/null 2>&1
  rm -rf "$root" "$root".*.out
}
trap finish EXIT
"$boardsim" up --root "$root" >/dev/null || { echo "board did not come up"; exit 1; }
ctl() { "$boardsim" ctl --root "$root" "$@" >/dev/null || { echo "ctl $* failed"; fail=1; }; }
. "$(dirname "${BASH_SOURCE[0]}")/../../../tests/lib/wait_for.sh"
wait_line() {
  wait_for "$3" file_has "$1" "$2" && return 0
  echo "missing within $3 s: $2"; cat "$1"; fail=1; return 1
}
