# The whole unit on a simulated board, shared by scripts/demo and the drive
# test. Sourced with $bin (the folder of the built programs) and $root (a
# fresh board root, not made yet) set. Nothing here exports BB_ROOT: the
# caller's own processes must not look like the board's.

. "$(dirname "${BASH_SOURCE[0]}")/../lib/wait_for.sh"

card_name=card16
drive_programs=(roadctl roadrec clipmend roadlink roadplay)

# drive_layout [link]: lays out the root and puts the programs where the
# board has them ("/mnt/blackbox/bin"), copied or (link) linked.
drive_layout() {
  "$bin/boardsim" init "$root" >/dev/null || return 1
  local p
  for p in "${drive_programs[@]}"; do
    if [ "${1:-}" = link ]; then
      ln -s "$(readlink -f "$bin/$p")" "$root/mnt/blackbox/bin/$p" || return 1
    else
      install -m 0755 "$bin/$p" "$root/mnt/blackbox/bin/$p" || return 1
    fi
  done
  # The access point's factory configuration beside its program.
  install -m 0644 "$(dirname "${BASH_SOURCE[0]}")/../../roadlink/network_ap.cfg" \
    "$root/mnt/blackbox/bin/network_ap.cfg" || return 1
}

# The simulator's control: one command, its JSON answer on stdout; status 1
# when the answer is not ok.
sim() {
  local answer
  answer=$("$bin/boardsim" ctl --root "$root" "$@" 2>&1) || { echo "$answer"; return 1; }
  echo "$answer"
  case "$answer" in *'"ok":true'*) return 0 ;; esac
  return 1
}
# sim_wait KIND PATTERN SECONDS: until it holds (see boardsim's wait).
sim_wait() { sim wait "$@" >/dev/null; }

# Host folder of the mounted card, and of the card's own files (what stays on
# the card when it is pulled or the board is off).
card_dir() { echo "$root/mnt/mmc"; }
card_store() { echo "$root/sim/cards/$card_name/fs"; }

# drive_new_card: a 16 GB FAT32 card with 32 KB clusters, not yet inserted.
drive_new_card() { sim card new "$card_name" size=16384 fs=vfat cluster=32 >/dev/null; }

# recordings DIR [REGEX]: file names in DIR (sorted) matching REGEX.
recordings() {
  [ -d "$1" ] || return 0
  ls "$1" | grep -E "${2:-.}" | sort || true
}

# has_file DIR REGEX: some name in DIR matches.
has_file() { [ -n "$(recordings "$1" "$2")" ]; }

# console_has TEXT: the board programs printed TEXT.
console_has() { grep -qF -- "$1" "$root/sim/console.log" 2>/dev/null; }
# console_count TEXT: how many lines carry TEXT.
console_count() { grep -cF -- "$1" "$root/sim/console.log" 2>/dev/null || true; }

# probe_line FILE: "streams: video h264 1920x1080 612 packets, ..." from ffprobe.
probe_line() {
  ffprobe -v error -count_packets \
    -show_entries stream=codec_type,codec_name,width,height,nb_read_packets -of csv=p=0 "$1" 2>/dev/null |
    awk -F, '{
      if ($2 == "video") s = s sprintf("%s%s %s %sx%s %s packets", n++ ? ", " : "", $2, $1, $3, $4, $5);
      else s = s sprintf("%s%s %s %s packets", n++ ? ", " : "", $2, $1, $NF);
    } END { print s }'
}

# video_streams FILE: the number of video streams ffprobe finds.
video_streams() {
  ffprobe -v error -select_streams v -show_entries stream=index -of csv=p=0 "$1" 2>/dev/null | grep -c . || true
}
# duration FILE: seconds, as ffprobe reads them (0 when it cannot).
duration() {
  local d
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null)
  case "$d" in '' | N/A) echo 0 ;; *) echo "$d" ;; esac
}

# board_pids: processes that carry this root in their environment.
board_pids() {
  local env pid
  for env in /proc/[0-9]*/environ; do
    pid=${env#/proc/}
    pid=${pid%/environ}
    grep -qzxF "BB_ROOT=$root" "$env" 2>/dev/null && echo "$pid"
  done
  return 0
}

# root_queues: System V queues of this root that exist now (their keys).
root_queues() {
  local key
  for key in $(BB_ROOT=$root "$bin/ipcpeer" keys); do
    ipcs -q | awk '{print $1}' | grep -qix "$key" && echo "$key"
  done
  return 0
}

# board_cpu: "USER SYS" seconds of the board processes that have ended.
board_cpu() {
  sim status | sed -n 's/.*"cpu":{"ended_user":\([0-9.]*\),"ended_sys":\([0-9.]*\)}.*/\1 \2/p'
}

# accel_reads: the reads of the accelerometer's bus so far; accel_read_past N:
# more than N (the G-sensor samples every 10 ms).
accel_reads() { sim i2c | sed 's/.*"3":{//' | grep -o '"reads":[0-9]*' | cut -d: -f2; }
accel_read_past() { [ "$(accel_reads)" -gt "$1" ] 2>/dev/null; }

# power_state: "on" or "off".
power_state() { sim status | grep -q '"power":{"on":true' && echo on || echo off; }
board_off() { [ "$(power_state)" = off ]; }
board_on() { [ "$(power_state)" = on ]; }
