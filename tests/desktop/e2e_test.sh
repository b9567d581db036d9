#!/usr/bin/env bash
# The desktop program end to end, as a person uses it: on a real X server
# (Xvfb), without and with a window manager (openbox), start `orvik FILE`,
# open a menu with the keyboard, run a dialog, Save as another format
# through the file dialog, and quit; the saved file must hold the picture.
# Under the window manager the window must take the same client size as
# without one.
#   e2e_test.sh BUILD_DIR
# Exits 77 (skipped) when Xvfb or xdotool is missing; scripts/bootstrap
# installs both.
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/desktop_support.sh"
desktop_setup e2e Xvfb xdotool

"$build/orvik-make-sample" "$scratch/hills.bmp" || { echo "e2e: cannot make the sample"; exit 1; }
"$build/orvik-convert" --format bmp "$scratch/hills.bmp" "$scratch/reference.bmp" 2>/dev/null

wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

run_session() {
  local label=$1 wm=$2 out=$scratch/saved-$1.tga
  start_display "$label" 1280x1024 "$wm"
  case $? in
  1) fail "$label: Xvfb did not start"; return ;;
  2) echo "e2e: openbox missing, session $label skipped"; return ;;
  esac

  (cd "$scratch" && exec "$build/orvik" hills.bmp) > "$scratch/orvik-$label.log" 2>&1 &
  local viewer=$!
  pids+=($viewer)
  local win
  win=$(wait_window "Orvik 2.0 - hills.bmp") || { fail "$label: no window titled after the picture"; return; }
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  sleep 0.3
  # The client area is the picture's size: 480 x 320 plus the menu bar.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "e2e $label: window $WIDTH x $HEIGHT"
  echo "$WIDTH $HEIGHT" > "$scratch/size-$label"

  # The window's icon in every size a desktop picks from (_NET_WM_ICON:
  # width, height, then the pixels, for each size in turn), once it is up.
  if command -v xprop > /dev/null; then
    local sizes=""
    for _ in $(seq 30); do
      sizes=$(xprop -id "$win" -notype 32c _NET_WM_ICON 2>/dev/null | sed 's/^[^=]*= //' | tr ',' ' ' |
              awk '{ i = 1; while (i < NF) { w = $i; h = $(i + 1); printf "%dx%d ", w, h; i += 2 + w * h } }')
      [ "$sizes" = "16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 " ] && break
      sleep 0.1
    done
    [ "$sizes" = "16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 " ] ||
      fail "$label: the window's icon comes in sizes '$sizes'"
  fi

  # A menu from the keyboard, and a dialog from it: Help > About.
  xdotool key --window "$win" --clearmodifiers alt+h
  sleep 0.3
  xdotool key --clearmodifiers a
  wait_window "About Orvik" > /dev/null || fail "$label: Help > About showed no dialog"
  xdotool key --clearmodifiers alt+c
  wait_gone "About Orvik" || fail "$label: the About box did not close"

  # The keyboard is the window's again once a dialog closes, with or
  # without a window manager: an accelerator works without a click.
  xdotool key --clearmodifiers ctrl+r
  wait_window "Resize" 30 > /dev/null || fail "$label: Ctrl+R did nothing after the About box closed"
  xdotool key --clearmodifiers Escape
  wait_gone "Resize" || fail "$label: the Resize dialog did not close"

  # File > Save as..., a TARGA name typed into the file dialog.
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  xdotool key --clearmodifiers a
  local dialog
  dialog=$(wait_window "Save File as") || { fail "$label: File > Save as showed no file dialog"; return; }
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$out"
  xdotool key --clearmodifiers Return
  for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
  [ -s "$out" ] || fail "$label: Save as wrote nothing"
  wait_window "Orvik 2.0 - saved-$label.tga" > /dev/null || fail "$label: the title does not name the saved file"

  # Quit from the menu: File > Exit. Without a window manager nobody gives
  # the focus back when the file dialog closes, so the user clicks the window.
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  xdotool key --clearmodifiers x
  for _ in $(seq 100); do kill -0 $viewer 2>/dev/null || break; sleep 0.1; done
  if kill -0 $viewer 2>/dev/null; then fail "$label: File > Exit did not end the program"; fi

  # The saved file holds the picture: the same pixels as the original.
  if [ -s "$out" ]; then
    "$build/orvik-convert" --format bmp "$out" "$scratch/back-$label.bmp" 2>/dev/null
    cmp -s "$scratch/reference.bmp" "$scratch/back-$label.bmp" || fail "$label: the saved TARGA file differs from the picture"
  fi
}

run_session plain none
run_session wm openbox
if [ -s "$scratch/size-plain" ] && [ -s "$scratch/size-wm" ]; then
  cmp -s "$scratch/size-plain" "$scratch/size-wm" ||
    fail "the window's size under a window manager ($(cat "$scratch/size-wm")) differs from without ($(cat "$scratch/size-plain"))"
fi
if [ $failures -ne 0 ]; then
  for f in "$scratch"/orvik-*.log; do echo "--- $f"; cat "$f"; done >&2
  exit 1
fi
echo "e2e: both sessions passed"
