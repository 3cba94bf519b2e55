#!/usr/bin/env bash
# Installs what is missing, builds the tests with the sanitizers and runs them all.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

# Every tracked source follows the tree's .clang-format; an unformatted file
# fails the run before anything is built.
git ls-files -z -- '*.cpp' '*.h' '*.cc' '*.hpp' | xargs -0 clang-format --dry-run --Werror

# The builds are the presets in CMakePresets.json: test (AddressSanitizer
# and UndefinedBehaviorSanitizer, no debug information: sanitizer reports
# still name the functions), fuzz and tsan. Clang builds these sanitized trees
# in less than half of GCC's time.
build=build/test
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build "$build" -j "$jobs"

# The libFuzzer targets. A longer run: the same binary with a larger
# -max_total_time.
fuzz_build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target morlane_fuzz_event_stream morlane_fuzz_service_address \
  morlane_fuzz_image_header

# The fuzzers, for a short fixed time each on the committed seeds.
for target in event-stream service-address image-header; do
  mkdir -p "$fuzz_build/corpus/$target"
  "$fuzz_build/fuzz/morlane_fuzz_${target//-/_}" "$fuzz_build/corpus/$target" "fuzz/corpus/$target" \
    -max_total_time=30 -rss_limit_mb=2048 2>&1 | tail -n 3
done

# The keychain's plain-text fallback would write the user's keys to a file
# anyone with the account can read: the program never switches it on.
if grep -rn --include='*.cpp' --include='*.h' setInsecureFallback \
    --exclude-dir=build --exclude-dir=.cache --exclude-dir=node_modules .; then
  echo "test.sh: the keychain's plain-text fallback must stay off (setInsecureFallback)" >&2
  exit 1
fi

# A private PostgreSQL server for the cloud-sync tests, reachable only through
# its socket folder and stopped by its PID however the run ends.
pg_dir=$(mktemp -d /tmp/morlane-pg.XXXXXX)
trap './scripts/pg-test-server.sh stop "$pg_dir"' EXIT
MORLANE_TEST_PG=$(./scripts/pg-test-server.sh start "$pg_dir")
export MORLANE_TEST_PG

# A sanitizer finding is a failure, never a warning.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests run on a throw-away desktop: a virtual X display (24-bit, so
# colours stay true), a window manager, a tray host, a private D-Bus session
# with its own keyring, and HOME and the XDG folders in a temporary folder.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" scripts/test-desktop.sh \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
# The desktop runs the tests as an ordinary user (as root the web engine
# could not keep its sandbox). The cases that need another user's files and
# processes skip there (their suites are named AsRoot); as root they run
# here, with no display.
if [ "$(id -u)" -eq 0 ]; then
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" -R 'AsRoot' --output-on-failure \
    -j "$jobs" --timeout 300
fi

# The threaded test programs once more under ThreadSanitizer, in a build of
# their own: optimised a little and without debug information (reports still
# name the functions), and only these three programs. A report fails the
# run; the suppressions cover third-party code only.
tsan_build=build/tsan
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir "$tsan_build" -L '^(ai-client|store|engine)$' --output-on-failure \
  -j "$jobs" --timeout 300
