#!/usr/bin/env bash
# Load test of the base library's HTTP server next to nginx, both on loopback serving the same
# 13-byte reply, driven by wrk in the same run. Installs wrk and nginx from Debian's packages when
# missing (benchmark-only: the tests never need them). Usage: bench/http_server.sh [seconds] [connections]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-64}

need=()
command -v wrk > /dev/null || need+=(wrk)
command -v nginx > /dev/null || need+=(nginx-light)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  # Keep the package from starting its own nginx service while it installs.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" > /dev/null
    $SUDO chmod +x "$policy"
    made_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
  [ "$made_policy" -eq 0 ] || $SUDO rm -f "$policy"
fi

build=${VOR_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON > /dev/null
cmake --build "$build" -j4 --target orb_http_bench_server > /dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_port() {
  for _ in $(seq 100); do
    (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  return 1
}

orb_port=$(free_port)
"$build/bench-tools/orb_http_bench_server" "$orb_port" > "$work/orb.log" 2>&1 &
pids+=($!)

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" << CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { default_type text/plain; return 200 "Hello, world\n"; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" > "$work/nginx.log" 2>&1 &
pids+=($!)

wait_port "$orb_port"
wait_port "$nginx_port"

# Prints one line per server and keeps its requests/s and 99th percentile (ms) in rate_<tag>, p99_<tag>.
to_ms() { awk '{ v = $1; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) } else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 } print v }' <<< "$1"; }
run() {
  local tag=$1 name=$2 port=$3
  local out
  out=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$port/")
  local rate latency p99
  rate=$(awk '/Requests\/sec/ {print $2}' <<< "$out")
  latency=$(awk '/Latency/ {print $2; exit}' <<< "$out")
  p99=$(awk '$1 == "99%" {print $2}' <<< "$out")
  printf '%-22s %12s requests/s   mean latency %-9s 99th percentile %s\n' "$name" "$rate" "$latency" "$p99"
  grep -q "Non-2xx\|Socket errors" <<< "$out" && grep "Non-2xx\|Socket errors" <<< "$out" || true
  printf -v "rate_$tag" '%s' "$rate"
  printf -v "p99_$tag" '%s' "$(to_ms "$p99")"
}

echo "wrk: 2 threads, $connections connections, ${seconds} s each, 13-byte reply, loopback"
run orb "orb_http_server" "$orb_port"
run nginx "nginx (1 worker)" "$nginx_port"
awk -v a="$rate_orb" -v b="$rate_nginx" -v pa="$p99_orb" -v pb="$p99_nginx" 'BEGIN {
  printf "requests/s orb / nginx: %.2f (goal >= 0.9)   99th percentile orb / nginx: %.2f (goal <= 3)\n", a / b, pa / pb }'
