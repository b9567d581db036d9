#!/usr/bin/env bash
# Cancel while the command line's picture is read ahead, on a real X server
# (Xvfb): the viewer starts on a large picture of each format the converter
# writes, "Loading (click here to cancel)..." is clicked and the question
# answered Yes; the window must end with no picture, also when the read
# finished while the question was asked. A format whose read ends before
# the click can land is said to be too quick here and not counted.
#   cancel_test.sh BUILD_DIR
# Exits 77 (skipped) when Xvfb or xdotool is missing; scripts/bootstrap
# installs both.
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/desktop_support.sh"
desktop_setup cancel Xvfb xdotool

start_display cancel 1280x1024 none
[ $? -ne 1 ] || { echo "cancel: Xvfb did not start"; exit 1; }
"$build/orvik-make-sample" "$scratch/big.bmp" 16000 12000 3
tested=0
for ext in png webp tif jpg gif; do
  "$build/orvik-convert" "$scratch/big.bmp" "$scratch/big.$ext" 2>/dev/null || { fail "$ext: not written"; continue; }
  (cd "$scratch" && exec "$build/orvik" "$scratch/big.$ext") > "$scratch/orvik-$ext.log" 2>&1 &
  viewer=$!
  pids+=($viewer)
  win=$(wait_window '^Orvik 2\.0' 500) || { fail "$ext: no window"; continue; }
  # The title shows the read's progress, or the picture once it is read.
  for _ in $(seq 300); do
    title=$(xdotool getwindowname "$win")
    [[ "$title" == *"%"* || "$title" == *16000x12000* ]] && break
    sleep 0.01
  done
  if [[ "$title" != *"%"* ]]; then
    echo "cancel: $ext read before the window showed ($title); too quick to cancel here"
  else
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + 40)) $((Y + 8)) click 1
    if box=$(wait_window 'Confirmation$' 100); then
      eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/B/')"
      # The Yes button: left of the middle, below the question.
      xdotool mousemove $((BX + BWIDTH / 2)) $((BY + BHEIGHT * 71 / 100)) click 1
      sleep 1
      title=$(xdotool getwindowname "$win")
      [[ "$title" == *16000x12000* ]] && fail "$ext: the picture loaded after Yes to the cancel ($title)"
      tested=$((tested + 1))
    else
      echo "cancel: $ext read before the click landed; too quick to cancel here"
    fi
  fi
  kill "$viewer" 2>/dev/null
  wait "$viewer" 2>/dev/null
  rm -f "$scratch/big.$ext"
done
[ $tested -gt 0 ] || fail "no format's read could be cancelled: nothing was shown"
[ $failures -eq 0 ] || exit 1
echo "cancel: $tested formats cancelled during the read ahead"
