# Shared by the recorder's acceptance scenarios (sourced after $ipcpeer is
# set): a fresh board root in BB_ROOT whose queues are removed at the end,
# the program's output file $out, $pid (killed at the end when still set),
# and fail, which prints the output and the files named in $show.
. "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib/wait_for.sh"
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

# small_record FILE VERSION: a 772-byte start record stamped VERSION whose
# front camera records 320x240 at 30 fps, 1 Mbit/s, without rear cameras;
# every other field is 0.
small_record() {
  perl -e '
    my $r = "\0" x 772;
    substr($r, 0, length $ARGV[0]) = $ARGV[0];
    substr($r, 152, 4) = pack("V", 1000000);  # drive bit rate of the front
    substr($r, 168, 1) = chr(30);             # drive capture rate
    substr($r, 176, 1) = chr(30);             # drive encode rate
    substr($r, 184, 4) = pack("V", 320);      # capture size
    substr($r, 200, 4) = pack("V", 240);
    substr($r, 216, 4) = pack("V", 320);      # drive encode size
    substr($r, 232, 4) = pack("V", 240);
    print $r;' "$2" >"$1"
}
