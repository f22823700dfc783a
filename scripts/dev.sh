#!/usr/bin/env bash
# dev.sh run   install what is needed, build, start the main program
# dev.sh test  install what is needed, build, run every test
# dev.sh build build only (no install)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
jobs=$(nproc)
# The display of the GUI tests. Xvfb normally resets when its last client
# leaves and refuses the clients that connect meanwhile; with tests starting
# and ending side by side that moment comes often, and a test starting then
# fails with "Unable to initialize GTK+". -noreset keeps it serving.
xvfb_args="-screen 0 1280x1024x24 -noreset"

install_deps() {
  if [ "$(id -u)" -eq 0 ]; then
    bash "$here/scripts/install-deps.sh"
  else
    echo "dev.sh: not root, skipping package installation" >&2
  fi
}

configure_and_build() {  # dir, extra cmake args…
  local dir=$1; shift
  local cache=()
  # ccache when the machine has it (a developer's, or a CI cache); never needed.
  if command -v ccache >/dev/null 2>&1; then
    cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$dir" -G Ninja "${cache[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
}

# Runs every test of the sanitizer build. A report ends the program that made
# it (halt_on_error, and the build's -fno-sanitize-recover=all), so it fails
# the test that ran it. Reports go to files rather than to standard error:
# the programs that the tests start (Halvex below a Lumbrex, say) often have
# their standard error in a pipe that no log shows. Any report fails the run.
# Leak checking stays on for the GUI-free programs and tests; the GUI programs
# turn it off by their built-in default (cmake/GuiSanitizerOptions.cpp):
# GTK and its libraries never free what they keep for the process, and
# WebKitGTK's own processes are not instrumented.
sanitizer_tests() {  # build dir
  local reports="$1/Testing/sanitizer-reports" status=0
  rm -rf "$reports"
  mkdir -p "$reports"
  (cd "$1" &&
    ASAN_OPTIONS="halt_on_error=1:log_path=$reports/asan" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
    xvfb-run -a -s "$xvfb_args" ctest --output-on-failure -j "$jobs") || status=1
  if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
      echo "== sanitizer report $(basename "$report")"
      cat "$report"
    done
    status=1
  fi
  return $status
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
    # Everything once more with AddressSanitizer and UBSan.
    configure_and_build "$here/build-asan" -DKORV_SANITIZE=ON -DKORV_GUI=ON -DKORV_BENCH=OFF
    status=0
    echo "== tests (sanitizer build, all, under Xvfb)"
    sanitizer_tests "$here/build-asan" || status=1
    echo "== tests (all, under Xvfb)"
    (cd "$build" && xvfb-run -a -s "$xvfb_args" \
        ctest --output-on-failure -j "$jobs") || status=1
    exit $status
    ;;
  *)
    echo "usage: scripts/dev.sh run|test|build" >&2
    exit 2
    ;;
esac
