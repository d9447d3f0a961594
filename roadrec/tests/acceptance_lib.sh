# Shared by the recorder's acceptance scenarios (sourced after $ipcpeer is
# set): a fresh board root in BB_ROOT whose queues are removed at the end,
# the program's output file $out, $pid (killed at the end when still set),
# and fail, which prints the output and the files named in $show.
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_rec_accept_XXXXXX")
pid=
show=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  BB_ROOT=$root "$ipcpeer" remove >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
out=$root/roadrec.out
export BB_ROOT=$root

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$out" $show; do
    [ -f "$f" ] && { echo "-- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
