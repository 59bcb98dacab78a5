#!/usr/bin/env bash
# Runs one test program on an X display of its own. Tests that run side by side on one display
# take each other's keyboard focus, and Tk then drops or misroutes the key events a test generates.
set -uo pipefail

ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$ready"' EXIT

# Xvfb writes its display number and a newline once it accepts clients.
for _ in $(seq 500); do
  if [ "$(wc -l < "$ready")" -ge 1 ]; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then echo "own_display: Xvfb did not start" >&2; exit 1; fi
  sleep 0.01
done
number=$(head -n 1 "$ready")
if [ -z "$number" ]; then echo "own_display: Xvfb did not report its display" >&2; exit 1; fi
export DISPLAY=":$number"

"$@"
