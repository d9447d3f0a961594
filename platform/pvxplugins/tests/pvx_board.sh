# Sourced by the plug-in acceptance scripts after `bin=... lib=...`: a fresh
# board root named after $1 brought up, its plug-in folder and a work folder
# made, all ended on exit (KEEP_BOARD keeps the root); fail prints the last
# lines of $work/run.log.
# usage: . pvx_board.sh NAME
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_$1_XXXXXX")
work=$root.work
sim_up=
cleanup() {
  [ -n "$sim_up" ] && "$bin/boardsim" ctl --root "$root" shutdown >/dev/null 2>&1 || true
  if [ -n "${KEEP_BOARD:-}" ]; then echo "board root kept: $root" >&2; return 0; fi
  rm -rf "$root" "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/run.log" ] && tail -n 20 "$work/run.log" >&2
  exit 1
}

"$bin/boardsim" init "$root" >/dev/null || fail "boardsim init"
"$bin/boardsim" up --root "$root" >/dev/null || fail "the simulator did not come up"
sim_up=1
mkdir -p "$work" "$root/mnt/userdata/pvx"
