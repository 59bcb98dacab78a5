#!/usr/bin/env bash
# Installs whatever the build, the program and the tests need and is not yet installed,
# then configures and builds into build/. Safe to run again; quick when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libsqlite3-dev tcl8.6-dev tk8.6-dev libharfbuzz-dev libfreetype-dev libstb-dev
  libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libcups2-dev zlib1g-dev
  fonts-noto-core fonts-lohit-beng-bengali fonts-beng fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool x11-utils imagemagick poppler-utils 7zip cups-daemon cups-client cups
  ca-certificates openssl
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/fetch-tk-source.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)"
