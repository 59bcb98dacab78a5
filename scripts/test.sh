#!/usr/bin/env bash
# Set up, build, and run every test. GUI tests get a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

display_number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X${display_number}" ] || [ -e "/tmp/.X${display_number}-lock" ]; do
  display_number=$((display_number + 1))
done
Xvfb ":${display_number}" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":${display_number}"
for _ in $(seq 50); do
  xdpyinfo > /dev/null 2>&1 && break
  sleep 0.1
done

ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
