#!/usr/bin/env bash
# Figures of the session engine (not a test): a capture pass on a 1920 x 1080 screen at SHARP
# profile 0 beside cjpeg, and the command round trip through the development server.
#   agents/bench/run-engine-bench.sh [BUILD_DIR]     (default build/native, after ./kv test)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/native}
bench=$build/tests/engine/KaveloRemote.EngineBench.exe
server=${KV_SERVER_EXE:-$build/server/kavelo-devserver}
work=$(mktemp -d /tmp/kv-engine-bench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# A shop's desktop of sorts: a gradient, a window full of sales lines.
lines=$(for i in $(seq 1 34); do echo "2026-12-15 09:$((i + 10)):12  주문 #$((1000 + i))  아메리카노 x2   7,000원   카드 승인 완료   단말 POS-0$((i % 4))"; done)
convert -size 1920x1080 gradient:'#1d4f7a'-'#e4edf5' \( -size 1300x760 xc:white -fill '#333333' -font NanumGothic -pointsize 17 \
  -annotate +30+40 "$lines" \) -geometry +300+150 -composite "$work/desk.png"
display -window root "$work/desk.png" &
pids+=($!)
sleep 2

echo "engine-bench-$RANDOM$RANDOM" > "$work/operator.key"
"$server" --no-https --http-port 0 --port-file "$work/ports.json" --operator-key-file "$work/operator.key" \
  --state-dir "$work/state" --quiet >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/ports.json" ] && break; sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$work/ports.json")

timeout 900 mono "$bench" --cjpeg "$(command -v cjpeg)" --work "$work" --runs 20 --commands 200 \
  --server "http://127.0.0.1:$port" --operator-key "$(cat "$work/operator.key")"
