#!/usr/bin/env bash
# The HTTP library as the phone sees it: httpecho on a fresh board root,
# curl on loopback. The port comes from the board file the board layer
# publishes.
# usage: jnxhttp_acceptance.sh BINDIR
set -euo pipefail
bin=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/bb_http_XXXXXX")
work=$root.work
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  if [ -n "${KEEP_BOARD:-}" ]; then echo "board root kept: $root" >&2; return 0; fi
  rm -rf "$root" "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/httpecho.log" ] && tail -n 40 "$work/httpecho.log" >&2
  exit 1
}
. "$(dirname "$0")/../../../tests/lib/wait_for.sh"

"$bin/boardsim" init "$root" >/dev/null || fail "boardsim init"
mkdir -p "$work"
BB_ROOT=$root BB_DEBUG_HTTP=1 "$bin/httpecho" >"$work/httpecho.log" 2>&1 &
pid=$!
wait_for 30 test -s "$root/sim/net/tcp/80" || fail "port 80 not published"
address=$(head -n 1 "$root/sim/net/tcp/80")
case "$address" in 127.0.0.1:[0-9]*) ;; *) fail "port 80 published as \"$address\"" ;; esac
url="http://$address"
c() { curl -sS --noproxy '*' --max-time 120 "$@"; }
# status SIZE of an answer, the body dropped
status_size() { c -o /dev/null -w '%{http_code} %{size_download}' "$@"; }

# Keys of GET and POST come back.
got=$(c "$url/echo?a=1&b=x%20y&pass=s3cr3t-q")
[ "$got" = '{"a":"1","b":"x y","pass":"s3cr3t-q"}' ] || fail "GET echo: $got"
got=$(c --data 'a=2&c=%2541&pass=s3cr3t-b' "$url/echo")
[ "$got" = '{"a":"2","c":"%41","pass":"s3cr3t-b"}' ] || fail "POST echo: $got"

# An upload lands on the card under its base name.
head -c 300000 "$bin/httpecho" >"$work/up.bin"
got=$(c -F "note=fw" -F "file=@$work/up.bin;filename=../../up.bin" "$url/echo")
[ "$got" = '{"note":"fw","file":"up.bin","download":"/mnt/mmc/up.bin"}' ] || fail "upload: $got"
cmp -s "$work/up.bin" "$root/mnt/mmc/up.bin" || fail "the upload differs"

# A 200 MiB card file comes byte-identical: 200 blocks of 1 MiB, each block
# numbered so that a shifted or repeated block shows.
seed=$work/seed
for _ in $(seq 256); do printf '%04x%04x%04x%04x' $RANDOM $RANDOM $RANDOM $RANDOM; done >"$seed"  # 4 KiB
for j in $(seq 0 255); do printf '%08d' "$j"; head -c 4088 "$seed"; done >"$work/mega"
for i in $(seq 0 199); do printf '%08d' "$i"; head -c 1048568 "$work/mega"; done >"$root/mnt/mmc/big.avi"
[ "$(stat -c %s "$root/mnt/mmc/big.avi")" = $((200 << 20)) ] || fail "test file size"
got=$(c -o "$work/big.out" -w '%{http_code}' "$url/file?name=/mnt/mmc/big.avi")
[ "$got" = 200 ] || fail "download: $got"
cmp -s "$root/mnt/mmc/big.avi" "$work/big.out" || fail "the download differs"
rm -f "$work/big.out" "$root/mnt/mmc/big.avi"

# Nothing outside the card: answered 400 with no body.
echo secret >"$root/outside.txt"
ln -s "$root/outside.txt" "$root/mnt/mmc/link.avi"
for name in ../../etc/passwd /mnt/mmc/../../etc/passwd /mnt/mmc/link.avi /etc/passwd; do
  got=$(status_size "$url/file?name=$name")
  [ "$got" = "400 0" ] || fail "$name: $got"
done

# The session belongs to the address that kept it.
[ "$(c "$url/peer")" = '{"peer":0}' ] || fail "a peer before the session"
[ "$(status_size "$url/keep?s=60")" = "200 0" ] || fail "keep"
[ "$(c "$url/peer")" = '{"peer":1}' ] || fail "127.0.0.1 is not the session peer"
[ "$(c --interface 127.0.0.2 "$url/peer")" = '{"peer":0}' ] || fail "127.0.0.2 is the session peer"

# The log names the requests but never a query string or a body.
grep -qF '[HTTP] GET /echo 200 ' "$work/httpecho.log" || fail "no request line in the log"
grep -qF '[HTTP] POST /echo 200 ' "$work/httpecho.log" || fail "no POST line in the log"
if grep -qF 's3cr3t' "$work/httpecho.log"; then fail "a query or body value in the log"; fi

# Stopping the server frees the port.
kill "$pid"
wait "$pid" || fail "httpecho ended with status $?"
pid=
[ ! -e "$root/sim/net/tcp/80" ] || fail "port 80 still published"
echo "jnxhttp acceptance: ok"
