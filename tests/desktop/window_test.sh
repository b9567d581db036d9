#!/usr/bin/env bash
# The window on a real X server (Xvfb, 1600 x 1000), without and with a
# window manager (openbox), as a user first sees it: a 6000 x 4000
# picture's window, its frame (as the window manager reports it) included,
# inside the screen; a 640 x 480 picture fitted on load ("Always", from the
# settings file) to a larger size that shows whole, without scroll bars;
# a phone's photo stored on its side (Exif orientation 6) shown upright.
#   window_test.sh BUILD_DIR
# Exits 77 (skipped) when Xvfb, xdotool, xprop or xwininfo is missing;
# scripts/bootstrap installs them.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/desktop/desktop_support.sh"
desktop_setup window Xvfb xdotool xprop xwininfo
screen_w=1600 screen_h=1000

# A grey 24-bit BMP of w x h (its rows are all zero bytes but the header).
bmp() {
  local w=$1 h=$2 row=$(( ($1 * 3 + 3) / 4 * 4 ))
  local size=$(( row * h ))
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  { printf 'BM'; le32 $((54 + size)); le32 0; le32 54; le32 40; le32 "$w"; le32 "$h"; printf '\x01\x00\x18\x00'
    le32 0; le32 "$size"; le32 0; le32 0; le32 0; le32 0
    head -c "$size" /dev/zero | tr '\0' '\200'; } > "$3"
}
bmp 6000 4000 "$scratch/big.bmp"
bmp 640 480 "$scratch/small.bmp"
bmp 320 240 "$scratch/stored.bmp"
"$build/orvik-convert" "$scratch/stored.bmp" "$scratch/stored.jpg" 2>/dev/null || { echo "window: cannot make the photo"; exit 1; }
# The photo's APP1 Exif block, big-endian, one entry: orientation (0x0112) = 6.
{ head -c 2 "$scratch/stored.jpg"
  printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
  tail -c +3 "$scratch/stored.jpg"; } > "$scratch/phone.jpg"

# Starts the viewer on a picture with FitOnLoad set; checks the whole frame
# is on the screen and the title's size; prints the client size.
show() {
  local label=$1 picture=$2 fit=$3 size=$4
  sed "s/^FitOnLoad=.*/FitOnLoad=$fit/" "$source_dir/tests/core/data/orvik-defaults.ini" > "$XDG_CONFIG_HOME/orvik/orvik.ini"
  "$build/orvik" "$picture" > "$scratch/orvik-$label.log" 2>&1 &
  local viewer=$!
  pids+=($viewer)
  local win
  win=$(wait_window "^Orvik 2.0 - .*: ${size}x" 150) || { fail "$label: no window titled with the size $size"; kill $viewer; return; }
  sleep 1   # a window manager tells its frame, and the window refits, shortly after
  local x y w h l=0 r=0 t=0 b=0
  x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $NF}')
  w=$(xwininfo -id "$win" | awk '/Width:/ {print $NF}')
  h=$(xwininfo -id "$win" | awk '/Height:/ {print $NF}')
  local extents
  extents=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '= .*' | tr -d '=,')
  [ -n "$extents" ] && read -r l r t b <<<"$extents"
  echo "window $label: client $w x $h at ($x, $y), frame $l $r $t $b"
  if [ $((x - l)) -lt 0 ] || [ $((y - t)) -lt 0 ] || [ $((x + w + r)) -gt $screen_w ] || [ $((y + h + b)) -gt $screen_h ]; then
    fail "$label: the frame ($((x - l)), $((y - t)))-($((x + w + r)), $((y + h + b))) reaches out of the ${screen_w}x${screen_h} screen"
  fi
  local named
  named=$(xprop -id "$win" WM_NAME | sed -n 's/.*: \([0-9]*\)x\([0-9]*\)x.*/\1 \2/p')
  echo "$w $h $named" > "$scratch/client-$label"
  kill $viewer 2>/dev/null
  wait $viewer 2>/dev/null
}

run_session() {
  local label=$1 wm=$2
  start_display "$label" "${screen_w}x${screen_h}" "$wm"
  case $? in
  1) fail "$label: Xvfb did not start"; return ;;
  2) echo "window: openbox missing, session $label skipped"; return ;;
  esac
  show "$label-big" "$scratch/big.bmp" 0 6000x4000
  show "$label-fitted" "$scratch/small.bmp" 3 "[0-9]*"
  show "$label-phone" "$scratch/phone.jpg" 0 240x320
  [ -s "$scratch/client-$label-fitted" ] && [ -s "$scratch/client-$label-phone" ] || return
  # The window holds its menu bar, the picture and any scroll bars. The
  # upright photo shows whole: the window is 240 wide, its menu bar is what
  # it has beyond 320 rows. The fitted picture is larger than 640 x 480 and
  # shows whole too: no bar beside it, none below.
  local pw ph fw fh fitW fitH
  read -r pw ph _ < "$scratch/client-$label-phone"
  read -r fw fh fitW fitH < "$scratch/client-$label-fitted"
  local menu=$((ph - 320))
  [ "$pw" -eq 240 ] || fail "$label: the photo's window is $pw wide, not 240"
  [ "${fitW:-0}" -gt 640 ] || fail "$label: the picture was not enlarged (${fitW:-?} x ${fitH:-?})"
  [ "$fw" -eq "${fitW:-0}" ] || fail "$label: the fitted picture is $fitW wide, its window $fw: a scroll bar"
  [ "$fh" -eq $((${fitH:-0} + menu)) ] || fail "$label: the fitted picture is $fitH high, its window $fh with a menu of $menu"
}

run_session plain none
run_session wm openbox
if [ $failures -ne 0 ]; then
  for f in "$scratch"/orvik-*.log; do echo "--- $f"; cat "$f"; done >&2
  exit 1
fi
echo "window: both sessions passed"
