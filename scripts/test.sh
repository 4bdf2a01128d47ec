#!/usr/bin/env bash
# Builds the test build (AddressSanitizer + UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# The lines this change touches are in the tree's style.
scripts/check_format.sh

# The release build has no test targets; configuring it catches rules that assume they exist.
cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON > /dev/null

build=build/test
# clang builds the sanitized tests in well under half the processor time g++ takes; unoptimised, as the tests
# mostly wait on sockets and timers; line tables are enough for the sanitizers' stack traces. A unity build
# (cmake/VorUnityBuild.cmake) halves a fresh build's processor time again.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" -DVOR_SANITIZE=ON -DVOR_TESTS=ON -DVOR_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
# No library includes or links one of a higher floor (docs/ARCHITECTURE.md).
python3 scripts/check_layers.py "$build"
cmake --build "$build"
# The sources this change touches have none of the warnings .clang-tidy lists (after the build: they include
# generated headers).
python3 scripts/check_tidy.py "$build"

# The tests' font cache is filled once here, not by the test programs while they start side by side.
FONTCONFIG_FILE="$PWD/$build/fontconfig/fonts.conf" fc-cache

export QT_QPA_PLATFORM=offscreen
# The suites run under a UTF-8 locale, as a Chinese desktop's program does (deps.sh makes sure there is one).
export LC_ALL=C.UTF-8
# The web engine deletes one of its own objects through a smaller type when a page ends mid-load; the check
# cannot be limited to that library, and our code is held to it by the compiler's delete warnings.
# The sanitizer's record of the thread-local blocks of libraries loaded at run time goes wrong on this C library
# (a block at a bogus address, and the leak check crashes scanning it at exit), so it is not kept: memory held
# only from such a block counts as leaked, never the other way round.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:new_delete_type_mismatch=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300

# Every parser that takes outside input, over its seeds and a few seconds of fuzzing each.
bash fuzz/run.sh 5
