#!/usr/bin/env bash
# Drag and drop on a real X server (Xvfb): a second X client (xdnd_drop, an
# XDND source like a file manager) drags two files onto the viewer and
# drops them; in Compress mode the viewer writes their JPEG files beside
# them. Then, under a window manager, ten pictures dropped in Contact Sheet
# mode make one sheet; a screenshot of it is kept as BUILD_DIR/contact-sheet.png
# when ImageMagick's import is there.
#   drop_test.sh BUILD_DIR SOURCE_DIR XDND_DROP
# Exits 77 (skipped) when Xvfb or xdotool is missing; scripts/bootstrap
# installs both.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$2
xdnd_drop=$3
source "$(dirname "$0")/desktop_support.sh"
desktop_setup drop Xvfb xdotool

# The settings with one drop mode: 1 Compress, 3 Contact Sheet.
drop_mode() {
  sed "s/^DropMode=.*/DropMode=$1/" "$source_dir/tests/core/data/orvik-defaults.ini" > "$XDG_CONFIG_HOME/orvik/orvik.ini"
}


# A display of 1280 x 1024 (under openbox where wanted and there), or false.
display_up() {
  start_display "$1" 1280x1024 "$2"
  [ $? -ne 1 ]
}

# Starts the viewer without a picture; prints the window's centre "X Y".
start_viewer() {
  local label=$1 win
  (cd "$scratch" && exec "$build/orvik") > "$scratch/orvik-$label.log" 2>&1 &
  pids+=($!)
  win=$(wait_window '^Orvik 2\.0$') || return 1
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

# ---- Two files dropped in Compress mode ------------------------------------------
mkdir -p "$scratch/files" "$scratch/more files"
"$build/orvik-make-sample" "$scratch/files/hills.bmp" 300 200 1
"$build/orvik-make-sample" "$scratch/more files/dusk.bmp" 200 300 3
"$build/orvik-convert" "$scratch/more files/dusk.bmp" "$scratch/more files/dusk.gif" 2>/dev/null
rm "$scratch/more files/dusk.bmp"
drop_mode 1
if display_up compress none && centre=$(start_viewer compress); then
  out=$("$xdnd_drop" $centre "$scratch/files/hills.bmp" "$scratch/more files/dusk.gif")
  status=$?
  [ $status -eq 0 ] && [ "$out" = dropped ] || fail "compress: the drop was not taken ($status: $out)"
  for _ in $(seq 100); do [ -s "$scratch/more files/dusk.jpg" ] && break; sleep 0.1; done
  [ -s "$scratch/files/hills.jpg" ] || fail "compress: hills.jpg was not written"
  [ -s "$scratch/more files/dusk.jpg" ] || fail "compress: dusk.jpg was not written"
  win=$(wait_window "Orvik 2.0 - dusk.gif") || fail "compress: the last file dropped is not loaded"
  # ... and painted: the top left of the view (below the menu bar), where
  # the 200 x 300 picture lies, shows its many colours, not the one grey of
  # an empty view.
  if [ -n "${win:-}" ] && command -v import >/dev/null && command -v identify >/dev/null; then
    sleep 0.5
    import -window "$win" -crop 80x80+20+60 +repage "$scratch/compressed.png" 2>/dev/null
    cp "$scratch/compressed.png" "$build/compress-drop-view.png" 2>/dev/null
    colours=$(identify -format '%k' "$scratch/compressed.png" 2>/dev/null)
    [ "${colours:-0}" -gt 4 ] || fail "compress: the last file is loaded but not painted (${colours:-no} colours in the view)"
  fi
  "$build/orvik-convert" --info "$scratch/files/hills.jpg" 2>/dev/null | grep -q "JPEG 300x200" ||
    fail "compress: hills.jpg is not the picture"
else
  fail "compress: no display or no window"
fi

# ---- Ten pictures dropped in Contact Sheet mode, under a window manager -----------
pictures=()
formats=(bmp gif tga jpg bmp gif tga jpg bmp bmp)
for i in $(seq 0 9); do
  "$build/orvik-make-sample" "$scratch/files/p$i.bmp" $((180 + 37 * i)) $((260 - 13 * i)) $i
  ext=${formats[$i]}
  if [ "$ext" != bmp ]; then
    "$build/orvik-convert" "$scratch/files/p$i.bmp" "$scratch/files/p$i.$ext" 2>/dev/null
    rm "$scratch/files/p$i.bmp"
  fi
  pictures+=("$scratch/files/p$i.$ext")
done
drop_mode 3
if display_up sheet openbox && centre=$(start_viewer sheet); then
  out=$("$xdnd_drop" $centre "${pictures[@]}")
  [ "$out" = dropped ] || fail "sheet: the drop was not taken ($out)"
  win=$(wait_window "Orvik 2.0 - contact sheet: 848x344x16.7 Million") || fail "sheet: no contact sheet of ten in the window"
  if [ -n "${win:-}" ] && command -v import >/dev/null; then
    sleep 0.5
    import -window root "$scratch/screen.png" 2>/dev/null && cp "$scratch/screen.png" "$build/contact-sheet.png" &&
      echo "drop: screenshot in $build/contact-sheet.png"
  fi
else
  fail "sheet: no display or no window"
fi

if [ $failures -ne 0 ]; then
  for f in "$scratch"/orvik-*.log; do echo "--- $f"; cat "$f"; done >&2
  exit 1
fi
echo "drop: both sessions passed"
