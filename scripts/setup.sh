# Shared by run.sh and test.sh: installs the Debian packages that are missing, then configures and
# builds with CMake and Ninja (through ccache when present). Sourced, not run.

TILLORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TILLORA_BUILD="${TILLORA_BUILD:-$TILLORA_ROOT/build}"

tillora_packages=(
  build-essential cmake ninja-build ccache pkg-config mold
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev libgl-dev
  libsqlcipher-dev libcurl4-openssl-dev nlohmann-json3-dev nettle-dev libzint-dev libcups2-dev
  libfreexl-dev libquazip1-qt6-dev libxlsxwriter-dev mdbtools-dev libzip-dev python3-xlwt
  fonts-noto-cjk fonts-wqy-microhei fonts-arphic-uming libcpp-httplib-dev libssl-dev openssl poppler-utils zbar-tools libbenchmark-dev
  unicode-data xvfb xauth python3 qt6-translations-l10n
  libxcb1-dev xdotool trayer
)

tillora_install_packages() {
  local missing=()
  local p
  for p in "${tillora_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Builds the given targets (all of them when none is named) and prints the wall and CPU time the
# build took, so a build that grows slower is seen.
tillora_build() {
  if [ ! -f "$TILLORA_BUILD/build.ninja" ]; then
    cmake -S "$TILLORA_ROOT" -B "$TILLORA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TILLORA_CMAKE_ARGS:-}
  fi
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  local start=$SECONDS
  local before
  tillora_children_cpu; before=$TILLORA_CPU
  cmake --build "$TILLORA_BUILD" "${targets[@]}" -- -j"$(nproc)"
  tillora_children_cpu
  echo "Build: $((SECONDS - start)) s wall, $(( (TILLORA_CPU - before) / 100 )) s CPU (user + system) on $(nproc) cores"
}

# Sets TILLORA_CPU to the CPU time (user + system, in hundredths of a second) of this shell's
# finished children. Called directly, never in $(...): a subshell counts its own children only.
tillora_children_cpu() {
  local f
  f=$(mktemp)
  times > "$f"
  TILLORA_CPU=$(python3 - "$(tail -n1 "$f")" <<'PY'
import re, sys
total = 0.0
for m, s in re.findall(r'(\d+)m([\d.]+)s', sys.argv[1]):
    total += int(m) * 60 + float(s)
print(int(total * 100))
PY
)
  rm -f "$f"
}

# Lays out a program folder: the programs, their resources and, when missing, a fresh "dat.db".
tillora_program_folder() {
  local dir="$1"
  mkdir -p "$dir"
  cp -f "$TILLORA_BUILD/cash" "$dir/"
  [ -x "$TILLORA_BUILD/mercanto" ] && cp -f "$TILLORA_BUILD/mercanto" "$dir/"
  cp -rf "$TILLORA_ROOT/resources/." "$dir/"
  [ -d "$TILLORA_BUILD/img" ] && cp -rf "$TILLORA_BUILD/img" "$dir/"
  if [ ! -f "$dir/dat.db" ]; then
    "$TILLORA_BUILD/makedb" "$dir"
  fi
}
