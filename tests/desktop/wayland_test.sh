#!/usr/bin/env bash
# A pure Wayland desktop: a headless Weston compositor, no X server and no
# DISPLAY, so the viewer must start on Qt's Wayland plugin. The compositor's
# own screenshooter then takes the screen, which must hold the picture 1:1:
# a row of the picture's pixels, byte for byte, is found in the screenshot.
#   wayland_test.sh BUILD_DIR [OUT_DIR]   (OUT_DIR keeps the screenshot)
# Exits 77 (skipped) when weston or its screenshooter is missing
# (scripts/bootstrap installs them).
set -uo pipefail
build=$(cd "$1" && pwd)
out=${2:-}
source "$(dirname "$0")/desktop_support.sh"
desktop_setup wayland weston weston-screenshooter od
unset DISPLAY

"$build/orvik-make-sample" "$scratch/hills.bmp" || { echo "wayland: cannot make the sample" >&2; exit 1; }

# --debug offers the screenshooter's protocol; the pixman renderer draws
# real pixels (the headless backend's default renderer draws none).
weston --backend=headless-backend.so --use-pixman --debug --idle-time=0 --socket=orvik-wayland \
  --width=1280 --height=1024 > "$scratch/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/orvik-wayland" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/orvik-wayland" ] || { cat "$scratch/weston.log" >&2; echo "wayland: weston did not start" >&2; exit 1; }
export WAYLAND_DISPLAY=orvik-wayland

(cd "$scratch" && exec "$build/orvik" hills.bmp) > "$scratch/orvik.log" 2>&1 &
viewer=$!
pids+=($viewer)

# The picture's middle row as stored (24 bits, 480 pixels, 54-byte header).
row=$(od -An -tx1 -v -j $((54 + 160 * 1440)) -N 1440 "$scratch/hills.bmp" | tr -d ' \n')
found=
for _ in $(seq 30); do
  sleep 0.5
  kill -0 $viewer 2>/dev/null || break
  rm -f "$scratch"/shot/*.png
  mkdir -p "$scratch/shot"
  (cd "$scratch/shot" && weston-screenshooter > /dev/null 2>&1)
  shot=$(ls "$scratch"/shot/*.png 2>/dev/null | head -1)
  [ -n "$shot" ] || continue
  "$build/orvik-convert" --format bmp "$shot" "$scratch/shot.bmp" 2>/dev/null || continue
  if od -An -tx1 -v "$scratch/shot.bmp" | tr -d ' \n' | grep -qF "$row"; then found=1; break; fi
done
kill -0 $viewer 2>/dev/null || fail "the viewer ended under Wayland: $(cat "$scratch/orvik.log")"
[ -n "$found" ] || fail "the screenshot does not show the picture"
[ -n "$out" ] && [ -n "${shot:-}" ] && mkdir -p "$out" && cp "$shot" "$out/wayland-headless-weston.png"

[ $failures -eq 0 ] || { cat "$scratch/orvik.log" "$scratch/weston.log" >&2; exit 1; }
echo "wayland: the viewer shows the picture on a Wayland compositor without X"
