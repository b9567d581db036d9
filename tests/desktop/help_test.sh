#!/usr/bin/env bash
# Help > Contents of an installed viewer, as a user meets it: installed into
# a scratch prefix, run on a real X server, the menu opened from the
# keyboard. The desktop's launcher (xdg-open, found on PATH) is a stand-in
# that notes what it was asked to open: first one that succeeds, then one
# that fails as xdg-open does on a desktop without a browser, after which a
# box must name the manual's file.
#   help_test.sh CMAKE BUILD_DIR [OUT_DIR]   (OUT_DIR keeps the screenshots)
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
cmake=$1
build=$(cd "$2" && pwd)
out=${3:-}
source "$(dirname "$0")/desktop_support.sh"
desktop_setup help Xvfb xdotool

prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; echo "help: cmake --install failed" >&2; exit 1; }
manual=$prefix/share/doc/orvik/orvik.html
"$build/orvik-make-sample" "$scratch/hills.bmp" || { echo "help: cannot make the sample" >&2; exit 1; }

mkdir -p "$scratch/launcher"
cat > "$scratch/launcher/xdg-open" <<'LAUNCHER'
#!/bin/sh
echo "$1" >> "$ORVIK_TEST_OPENED"
exit "$(cat "$ORVIK_TEST_STATUS")"
LAUNCHER
chmod +x "$scratch/launcher/xdg-open"
export PATH=$scratch/launcher:$PATH ORVIK_TEST_OPENED=$scratch/opened ORVIK_TEST_STATUS=$scratch/status

start_display help 1280x1024 none || { fail "Xvfb did not start"; exit 1; }

contents() {  # status of the stand-in launcher; leaves the viewer's window in $win
  echo "$1" > "$ORVIK_TEST_STATUS"
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --window "$win" --clearmodifiers alt+h
  sleep 0.3
  xdotool key --clearmodifiers c
}

(cd "$scratch" && exec "$prefix/bin/orvik" hills.bmp) > "$scratch/orvik.log" 2>&1 &
pids+=($!)
win=$(wait_window "Orvik 2.0 - hills.bmp") || { fail "no window titled after the picture"; exit 1; }

contents 0
for _ in $(seq 50); do [ -s "$scratch/opened" ] && break; sleep 0.1; done
opened=$(head -1 "$scratch/opened" 2>/dev/null)
[ "$opened" = "file://$manual" ] || fail "Help > Contents opened '$opened', not the installed manual file://$manual"
[ -s "$manual" ] || fail "the installed manual $manual is missing"
if wait_window "Orvik 2.0 Error" 10 > /dev/null; then fail "a box came although the launcher succeeded"; fi

contents 3
box=$(wait_window "Orvik 2.0 Error" 50) || fail "no box when the launcher found no browser"
if [ -n "$box" ] && [ -n "$out" ] && command -v import >/dev/null; then
  mkdir -p "$out" && import -window root "$out/help-no-browser.png"
fi
[ "$(wc -l < "$scratch/opened")" -eq 2 ] || fail "the failing launcher was not started once"

[ $failures -eq 0 ] || { cat "$scratch/orvik.log" >&2; exit 1; }
echo "help: the installed manual opens, and a missing browser is told"
