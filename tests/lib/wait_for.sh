# Sourced by the shell tests and scripts/demo: they wait for a condition with
# a generous limit, never for a fixed time.

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds;
# status 1 when SECONDS have passed first.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# file_has FILE TEXT: FILE holds the text TEXT.
file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
