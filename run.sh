#!/usr/bin/env bash
# Builds and runs Kavori.
#   ./run.sh demo   build and start the demo program (arguments go to it: --help)
#   ./run.sh test   install what is missing, build, and run the whole test suite: the normal
#                   build, the sanitizer build (address, undefined behaviour) and the fuzzers
# Both reuse their build folders on a second run. KAVORI_FUZZ_SECONDS sets how long each fuzzer
# runs (default 60; 0 skips them); KAVORI_JOBS the number of build and test jobs.
set -euo pipefail
cd "$(dirname "$0")"

# What the demo needs to build and run (the engine loads OpenGL, GLU and EGL at run time), and
# what the test command needs on top of it.
readonly DEMO_PACKAGES=(
  g++ cmake ninja-build libx11-dev libxrandr-dev libpng-dev
  libgl1 libglu1-mesa libegl1 libgl1-mesa-dri libglx-mesa0 libegl-mesa0
)
readonly TEST_PACKAGES=(
  clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libassimp-dev
  libxtst-dev libxres-dev libgl-dev libglu1-mesa-dev libegl-dev
  xvfb x11-xkb-utils xkb-data xfonts-base
  xserver-xorg-core xserver-xorg-video-dummy
)
# KAVORI_JOBS sets the number of build and test jobs (default: the number of processors).
JOBS=${KAVORI_JOBS:-$(nproc)}
if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "KAVORI_JOBS must be a positive number of jobs, not '$JOBS'" >&2
  exit 2
fi

# install_missing PACKAGE...: installs those of the packages that are missing (as root), or
# names them and stops.
install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build DIR [cmake options...]: configure once, then build incrementally.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# Runs the command with DISPLAY naming an X server: the caller's, or a private Xvfb.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
    return
  fi
  local fifo number status=0 xvfb
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -noreset: the server would reset whenever its last client leaves, and refuse the next
  # test's connections while it does.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  xvfb=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  DISPLAY=":$number" "$@" || status=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return "$status"
}

PASSED=0
FAILED=0

# run_suite DIR [cmake options...]: build, run every test, and add to the totals.
run_suite() {
  local dir=$1 status=0 total failed
  shift
  build "$dir" "$@"
  with_display ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 600 | tee "$dir/ctest.log" || status=$?
  read -r failed total < <(sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$dir/ctest.log") || true
  PASSED=$((PASSED + ${total:-0} - ${failed:-0}))
  FAILED=$((FAILED + ${failed:-0}))
  return "$status"
}

run_fuzzers() {
  local seconds=${KAVORI_FUZZ_SECONDS:-60} dir=build-fuzz failed=0 target name corpus pids=()
  [ "$seconds" -gt 0 ] || return 0
  ls tests/fuzz/*.cpp >/dev/null 2>&1 || return 0
  build "$dir" -DKAVORI_WARNINGS_AS_ERRORS=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAVORI_FUZZ=ON -DKAVORI_MODEL_IMPORT=ON -DKAVORI_TESTS=OFF
  mkdir -p "$dir/logs"
  for target in "$dir"/tests/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/logs/$name-" "$corpus" >"$dir/logs/$name.log" 2>&1 &
    pids+=("$!:$name")
  done
  for entry in "${pids[@]}"; do
    name=${entry#*:}
    if wait "${entry%%:*}"; then
      echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$name.log" | grep -o '[0-9]*$') executions, no crash"
    else
      echo "fuzz_$name: FAILED (see $dir/logs/$name.log)"
      tail -n 40 "$dir/logs/$name.log"
      failed=1
    fi
  done
  return "$failed"
}

case "${1:-}" in
  demo)
    install_missing "${DEMO_PACKAGES[@]}"
    # Only the program and what it is made from: no tests, fuzzers or benchmarks.
    cmake -S . -B build-demo -G Ninja -DKAVORI_TESTS=OFF >/dev/null
    cmake --build build-demo -j "$JOBS" --target kavori_demo
    shift
    exec ./build-demo/app/kavori_demo "$@"
    ;;
  test)
    install_missing "${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    echo "== tests"
    # The model importer is required here, so that its tests cannot be skipped unseen.
    run_suite build -DKAVORI_WARNINGS_AS_ERRORS=ON -DKAVORI_MODEL_IMPORT=ON
    echo "== tests under the address and undefined-behaviour sanitizers"
    run_suite build-asan -DKAVORI_WARNINGS_AS_ERRORS=ON -DKAVORI_MODEL_IMPORT=ON -DKAVORI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    echo "== fuzzers"
    run_fuzzers
    echo "tests: $PASSED passed, $FAILED failed"
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
