#!/usr/bin/env bash
# Builds the group picture fuzz target with clang's libFuzzer and AddressSanitizer, and runs it.
# Usage: fuzz/group_pictures.sh [seconds]   (default 60). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz
mkdir -p "$out/group_pictures_corpus"
pictures=CLIENT/Libs/groupchat/picture
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
  -I"$pictures" -ICLIENT/protocol -ICLIENT/platform/text -ICLIENT/platform/winmsg -ICLIENT/common \
  $(pkg-config --cflags Qt6Core) -fPIC \
  fuzz/GroupPicturesFuzz.cpp "$pictures/PictureFrames.cpp" "$pictures/MessagePictures.cpp" \
  CLIENT/protocol/CommandMessage.cpp CLIENT/protocol/MessageFields.cpp CLIENT/protocol/MessageWriter.cpp \
  CLIENT/platform/text/GbkText.cpp \
  $(pkg-config --libs Qt6Core) -o "$out/group_pictures_fuzz"

cp -n fuzz/seeds/group_pictures/* "$out/group_pictures_corpus/" 2>/dev/null || true
"$out/group_pictures_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/group_pictures_corpus"
