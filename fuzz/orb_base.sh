#!/usr/bin/env bash
# Builds the base library's parser fuzz targets (URIs, HTTP heads) with clang's libFuzzer and
# AddressSanitizer, and runs each. Usage: fuzz/orb_base.sh [seconds per target] (default 60). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz
mkdir -p "$out"
orb=CLIENT/orb_base
common=("$orb/m2_alloc.cpp" "$orb/m2_string.cpp" "$orb/m2_strbuf.cpp" "$orb/m2_url.cpp" "$orb/m2_list.cpp" "$orb/m2_jitter.cpp")
targets=(
  "uri:fuzz/UriFuzz.cpp $orb/orb_uri.cpp"
  "http_head:fuzz/HttpHeadFuzz.cpp $orb/orb_http_table.cpp $orb/orb_http_filter.cpp"
)
for entry in "${targets[@]}"; do
  name=${entry%%:*}
  # shellcheck disable=SC2086
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$orb" \
    ${entry#*:} "${common[@]}" -o "$out/${name}_fuzz"
  mkdir -p "$out/${name}_corpus"
  cp -n fuzz/seeds/"$name"/* "$out/${name}_corpus/" 2>/dev/null || true
  "$out/${name}_fuzz" -max_total_time="${1:-60}" -max_len=4096 -close_fd_mask=1 "$out/${name}_corpus"
done
