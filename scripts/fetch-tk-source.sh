#!/usr/bin/env bash
# Fetches Debian's source of the installed Tk 8.6 into build/tk-source/, for the patched Tk that
# the build compiles (tk-shaping/). The deb-src entry is made from this machine's own Debian entries.
set -euo pipefail
cd "$(dirname "$0")/.."

dest=build/tk-source
version="$(dpkg-query -W -f='${Version}' tk8.6-dev)"
upstream="${version%-*}"
upstream="${upstream#*:}"
if [ -f "$dest/.fetched-$version" ] && [ -x "$dest/tk8.6-$upstream/unix/configure" ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! apt-cache showsrc tk8.6 2>/dev/null | grep -q "^Package: tk8.6"; then
  # Every active "deb" entry again as "deb-src": same URIs, suites, components and key.
  entries=/etc/apt/sources.list.d/palvane-ostrac-src
  stanzas="$(mktemp)"
  lines="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$entries.sources" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:([^\n]*[ \t])?deb([ \t][^\n]*)?(\n|$)/ && !/(^|\n)Enabled: *no/ {
           s = "\n" $0; sub(/\nTypes:[^\n]*/, "\nTypes: deb-src", s); print substr(s, 2) }' "$f" >> "$stanzas"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] && [ "$f" != "$entries.list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >> "$lines"
  done
  if [ ! -s "$stanzas" ] && [ ! -s "$lines" ]; then
    rm -f "$stanzas" "$lines"
    echo "No Debian package entry to make a deb-src entry from" >&2
    exit 1
  fi
  [ -s "$stanzas" ] && "${sudo_cmd[@]}" install -m 0644 "$stanzas" "$entries.sources"
  [ -s "$lines" ] && "${sudo_cmd[@]}" install -m 0644 "$lines" "$entries.list"
  rm -f "$stanzas" "$lines"
  "${sudo_cmd[@]}" apt-get update -qq
fi

rm -rf "$dest"
mkdir -p "$dest"
(cd "$dest" && apt-get source -qq "tk8.6=$version" > /dev/null)
touch "$dest/.fetched-$version"
