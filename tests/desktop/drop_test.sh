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

# Waits (up to ten seconds) until the window at $win is between batches:
# its title shows no progress and it has had a moment to take drops again.
wait_idle() {
  local t
  for _ in $(seq 100); do
    t=$(xdotool getwindowname "$1" 2>/dev/null)
    [[ -n "$t" && "$t" != *"%"* ]] && break
    sleep 0.1
  done
  sleep 0.5
}

# A drop of a uri-list that the window must take; a window still busy with
# the batch before refuses it for that alone, so it is offered again.
drop_list() {
  local out
  for _ in $(seq 20); do
    out=$("$xdnd_drop" $centre --uri-list "$1")
    [ "$out" = dropped ] && break
    sleep 0.5
  done
  echo "$out"
}

# ---- Odd drops in Compress mode: a FIFO, an escaped NUL, a name that is not UTF-8,
# a megabyte of URI. Each must be dealt with at once, the window still answering.
mkdir -p "$scratch/odd"
for n in good1 good2 good3; do "$build/orvik-make-sample" "$scratch/odd/$n.bmp" 120 80 2; done
cp "$scratch/odd/good1.bmp" "$scratch/odd/caf"$'\xe9'".bmp"
mkfifo "$scratch/odd/pipe.bmp"
drop_mode 1
if display_up odd none && centre=$(start_viewer odd); then
  # A FIFO nobody writes is refused with the reader's message (the box is
  # answered), and the next file is compressed.
  out=$("$xdnd_drop" $centre "$scratch/odd/pipe.bmp" "$scratch/odd/good1.bmp")
  [ "$out" = dropped ] || fail "fifo: the drop was not taken ($out)"
  if box=$(wait_window '^Orvik 2.0 Error$' 50); then
    xdotool key --window "$box" Return
  else
    fail "fifo: no message about the FIFO (the window hangs on it)"
  fi
  for _ in $(seq 100); do [ -s "$scratch/odd/good1.jpg" ] && break; sleep 0.1; done
  [ -s "$scratch/odd/good1.jpg" ] || fail "fifo: the file after the FIFO was not compressed"
  oddwin=$(wait_window '^Orvik 2\.0' 10)
  wait_idle "$oddwin"
  # An escaped NUL would cut the name to good2.bmp: the line is refused.
  printf 'file://%s/odd/good2.bmp%%00.txt\r\n' "$scratch" > "$scratch/nul.list"
  out=$("$xdnd_drop" $centre --uri-list "$scratch/nul.list")
  [ "$out" = refused ] || fail "nul: a URI with %00 was taken ($out)"
  sleep 0.5
  [ ! -e "$scratch/odd/good2.jpg" ] || fail "nul: the name cut at %00 was compressed"
  wait_idle "$oddwin"
  # A Latin-1 name, escaped as its bytes.
  printf 'file://%s/odd/caf%%E9.bmp\r\n' "$scratch" > "$scratch/latin1.list"
  out=$(drop_list "$scratch/latin1.list")
  [ "$out" = dropped ] || fail "latin-1: the drop was not taken ($out)"
  for _ in $(seq 100); do [ -s "$scratch/odd/caf"$'\xe9'".jpg" ] && break; sleep 0.1; done
  [ -s "$scratch/odd/caf"$'\xe9'".jpg" ] || fail "latin-1: the file whose name is not UTF-8 was not compressed"
  wait_idle "$oddwin"
  # A megabyte of URI before a picture: answered within xdnd_drop's five
  # seconds for each step, the picture compressed.
  { printf 'file:///tmp/'; head -c 1048576 /dev/zero | tr '\0' a; printf '\r\nfile://%s/odd/good3.bmp\r\n' "$scratch"; } > "$scratch/long.list"
  out=$(drop_list "$scratch/long.list")
  [ "$out" = dropped ] || fail "long: the drop with a megabyte of URI was not taken in time ($out)"
  for _ in $(seq 100); do [ -s "$scratch/odd/good3.jpg" ] && break; sleep 0.1; done
  [ -s "$scratch/odd/good3.jpg" ] || fail "long: the picture after the long URI was not compressed"
else
  fail "odd: no display or no window"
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
  win=$(wait_window "Orvik 2.0 - [*]contact sheet: 848x344x16.7 Million") || fail "sheet: no contact sheet of ten in the window"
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
