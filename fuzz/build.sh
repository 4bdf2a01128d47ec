#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (not part of CI). Run: fuzz/build.sh && build/fuzz/download_messages_fuzz -max_total_time=60
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz
mkdir -p "$out"
updater=CLIENT/Libs/updater
sources=(
  fuzz/DownloadMessagesFuzz.cpp
  "$updater/DownloadMessages.cpp" "$updater/CmdStream.cpp" "$updater/DatagramCheck.cpp" "$updater/MD4.cpp"
  "$updater/Datagram.cpp" "$updater/ReassemblyList.cpp" "$updater/TickCount.cpp"
  "$updater/Ed2kLink.cpp" "$updater/Base64.cpp" "$updater/UpdaterLog.cpp"
  CLIENT/platform/text/GbkText.cpp CLIENT/platform/appfolder/PathCase.cpp
)
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
  -I"$updater" -ICLIENT/platform/text -ICLIENT/platform/appfolder \
  $(pkg-config --cflags Qt6Core) "${sources[@]}" $(pkg-config --libs Qt6Core) \
  -o "$out/download_messages_fuzz"
echo "built $out/download_messages_fuzz"
