# Shared by scripts/test and scripts/demo.

bb_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the packages of scripts/packages.txt that are missing.
bb_install_packages() {
  local want missing=()
  while read -r want; do
    want=${want%%#*}
    want=${want//[[:space:]]/}
    [ -n "$want" ] || continue
    if ! dpkg-query -W -f='${Status}' "$want" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$want")
    fi
  done < "$bb_top/scripts/packages.txt"
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# bb_build DIR [cmake options...]: configures and builds into DIR.
bb_build() {
  local dir=$1; shift
  cmake -S "$bb_top" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
