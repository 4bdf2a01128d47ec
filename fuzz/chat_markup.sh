#!/usr/bin/env bash
# Builds the chat markup fuzz target with clang's libFuzzer and AddressSanitizer, and runs it.
# Usage: fuzz/chat_markup.sh [seconds]   (default 60). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz
mkdir -p "$out/chat_markup_corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
  -ICLIENT/chat -ICLIENT/platform/text $(pkg-config --cflags Qt6Core) -fPIC \
  fuzz/ParseChatMarkupFuzz.cpp CLIENT/chat/ChatMarkup.cpp CLIENT/chat/ChatFontStyle.cpp \
  CLIENT/platform/text/GbkText.cpp \
  $(pkg-config --libs Qt6Core) -o "$out/parse_chat_markup_fuzz"

cp -n fuzz/seeds/chat_markup/* "$out/chat_markup_corpus/" 2>/dev/null || true
"$out/parse_chat_markup_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/chat_markup_corpus"
