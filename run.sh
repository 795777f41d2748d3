#!/usr/bin/env bash
# Builds the programs and starts one of them in the program folder ./prog (made on first use,
# with a fresh database; offline, as no cloud address is configured).
#   ./run.sh            the back office once it exists, else the till
#   ./run.sh cash       the till
#   ./run.sh --fresh …  a new ./prog/dat.db first (refused while a program has the old one open)
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

fresh=0
program=""
for a in "$@"; do
  case "$a" in
    --fresh) fresh=1 ;;
    cash|mercanto) program="$a" ;;
    *) echo "usage: $0 [--fresh] [cash|mercanto]" >&2; exit 2 ;;
  esac
done

tillora_install_packages
# Only what the program folder needs: the tests and benchmarks are built by test.sh.
tillora_build cash mercanto makedb badges
prog="$TILLORA_ROOT/prog"
tillora_program_folder "$prog"
# A fresh file only while no program has the old one open (makedb checks and refuses).
if [ "$fresh" = 1 ]; then
  "$TILLORA_BUILD/makedb" "$prog" --force || exit 1
fi

if [ -z "$program" ]; then
  program=cash
  [ -x "$prog/mercanto" ] && program=mercanto
fi
if [ "$program" = mercanto ] && [ ! -x "$prog/mercanto" ]; then
  echo "The back office is not built yet; starting the till." >&2
  program=cash
fi

cd "$prog"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting $program under a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a "./$program"
fi
exec "./$program"
