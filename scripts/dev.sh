#!/usr/bin/env bash
# dev.sh run   install what is needed, build, start the main program
# dev.sh test  install what is needed, build, run every test
# dev.sh build build only (no install)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
jobs=$(nproc)

install_deps() {
  if [ "$(id -u)" -eq 0 ]; then
    bash "$here/scripts/install-deps.sh"
  else
    echo "dev.sh: not root, skipping package installation" >&2
  fi
}

configure_and_build() {  # dir, extra cmake args…
  local dir=$1; shift
  cmake -S "$here" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
  build)
    configure_and_build "$build"
    ;;
  run)
    install_deps
    configure_and_build "$build"
    ide="$build/ide"
    if [ -x "$ide/korvane" ]; then
      exec "$ide/korvane"
    elif [ -x "$ide/Lumbrex" ]; then
      exec "$ide/Lumbrex" "/cfg:$ide/Examples/demo.phf" /Start
    else
      echo "Built into $ide (no program to start yet)."
    fi
    ;;
  test)
    install_deps
    configure_and_build "$build"
    # The GUI-free libraries and their tests once more under AddressSanitizer.
    configure_and_build "$here/build-asan" -DKORV_SANITIZE=ON -DKORV_GUI=OFF -DKORV_BENCH=OFF
    status=0
    echo "== tests (sanitizer build, GUI-free libraries)"
    (cd "$here/build-asan" && ctest --output-on-failure -j "$jobs") || status=1
    echo "== tests (all, under Xvfb)"
    (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure -j "$jobs") || status=1
    exit $status
    ;;
  *)
    echo "usage: scripts/dev.sh run|test|build" >&2
    exit 2
    ;;
esac
