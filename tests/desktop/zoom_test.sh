#!/usr/bin/env bash
# The view scale on a real X server (Xvfb, 1280 x 1024), without and with a
# window manager (openbox), driven by the keys and the mouse as a user
# drives them, checked on screenshots of the whole screen:
#  - a 6000 x 4000 photo, `F`: the whole picture shows, its four corner
#    markers (red, green, blue, yellow squares) each at its corner;
#  - `1`: 1:1, every screen pixel of the client area the picture pixel it
#    should be (the picture's red and green count its columns and rows);
#  - F11: the window covers the screen; Esc: the window as it was;
#  - at 25 % (four `-` from 1:1, scrolled to the top-left corner), a drag
#    over 100 x 50 screen pixels selects and Crop keeps exactly the 400 x 200
#    picture pixels under them.
#   zoom_test.sh BUILD_DIR [EVIDENCE_DIR]   (screenshots are kept there when given)
# Exits 77 (skipped) when a tool is missing; scripts/bootstrap installs them.
set -uo pipefail
build=$(cd "$1" && pwd)
keep=${2:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/desktop/desktop_support.sh"
desktop_setup zoom Xvfb xdotool xwininfo import convert python3

# The photo: red = column % 256, green = row % 256, blue = the 256-pixel
# tile's number, so that a screen pixel tells which picture pixel it shows;
# and the four markers, 400 pixels square, in colours the rest never has.
python3 - "$scratch/photo.bmp" <<'PY'
import struct, sys
W, H, M = 6000, 4000, 400
row = (W * 3 + 3) // 4 * 4
marks = {(0, 0): b"\x00\x00\xff", (1, 0): b"\x00\xff\x00", (0, 1): b"\xff\x00\x00", (1, 1): b"\x00\xff\xff"}
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54 + row * H, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, row * H, 0, 0, 0, 0))
    for y in range(H - 1, -1, -1):
        g = y % 256
        line = bytearray()
        for t in range((W + 255) // 256):
            b = (t * 7 + (y // 256) * 29) % 200 + 20   # never 0 or 255: no marker colour
            n = min(256, W - t * 256)
            line += bytes(v for x in range(n) for v in (b, g, x))
        for (cx, cy), c in marks.items():
            if (y < M) == (cy == 0) and (y >= H - M) == (cy == 1):
                x0 = 0 if cx == 0 else W - M
                line[3 * x0:3 * (x0 + M)] = c * M
        f.write(bytes(line) + b"\0" * (row - W * 3))
PY

# analyse SHOT CHECK ARGS: checks a screenshot (see the python below).
analyse() {
  convert "$1" "$scratch/shot.ppm" || { fail "cannot read $1"; return; }
  python3 - "$scratch/shot.ppm" "${@:2}" <<'PY' || fail "$(basename "$1"): $2"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
what, args = sys.argv[2], [int(a) for a in sys.argv[3:]]
def at(x, y):
    i = 3 * (y * w + x)
    return px[i], px[i + 1], px[i + 2]
colours = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0)}
def box(c):
    xs, ys = [], []
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            if at(x, y) == c:
                xs.append(x); ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None
if what == "markers":
    b = {k: box(v) for k, v in colours.items()}
    print("markers:", b)
    if None in b.values(): sys.exit("a corner marker is missing")
    r, g, bl, y = b["red"], b["green"], b["blue"], b["yellow"]
    if not (r[2] < g[0] and bl[2] < y[0] and r[3] < bl[1] and g[3] < y[1]): sys.exit("the markers are not at their corners")
elif what == "one-to-one":   # x0 y0 x1 y1: a screen rectangle inside the client area
    x0, y0, x1, y1 = args
    r0, g0, _ = at(x0, y0)
    bad = sum(1 for y in range(y0, y1) for x in range(x0, x1)
              if at(x, y)[0] != (r0 + x - x0) % 256 or at(x, y)[1] != (g0 + y - y0) % 256)
    print(f"1:1 check over {x1 - x0}x{y1 - y0}: {bad} pixels differ")
    if bad: sys.exit(f"{bad} screen pixels are not the picture's pixels 1:1")
elif what == "origin":   # prints the red marker's top-left corner, exactly
    r = box(colours["red"])
    if not r: print(-1, -1); sys.exit()
    x, y = r[0], r[1]
    while x > 0 and at(x - 1, y) == colours["red"]: x -= 1
    while y > 0 and at(x, y - 1) == colours["red"]: y -= 1
    print(x, y)
PY
}

shot() {
  sleep "${2:-1.2}"
  import -window root "$scratch/$1.png"
  [ -z "$keep" ] || cp "$scratch/$1.png" "$keep/"
  echo "$scratch/$1.png"
}

geometry() {   # the window's outer rectangle: x y w h
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

run() {
  local label=$1 wm=$2
  start_display "$label" 1280x1024 "$wm" || { echo "zoom: no display for $label"; return; }
  cp "$source_dir/tests/core/data/orvik-defaults.ini" "$XDG_CONFIG_HOME/orvik/orvik.ini"
  "$build/orvik" "$scratch/photo.bmp" > "$scratch/orvik-$label.log" 2>&1 &
  local viewer=$!
  pids+=($viewer)
  local win
  win=$(wait_window "^Orvik 2.0 - photo.bmp" 300) || { fail "$label: no window"; kill $viewer; return; }
  sleep 1
  xdotool windowfocus "$win" 2>/dev/null

  xdotool key f
  analyse "$(shot "$label-fit")" markers
  xdotool getwindowname "$win" | grep -q '%)$' || fail "$label: the fitted title shows no scale"

  xdotool key 1
  local s
  s=$(shot "$label-actual")
  read -r wx wy ww wh <<<"$(geometry "$win")"
  # The middle of the client area, clear of the menu bar and scroll bars.
  analyse "$s" one-to-one $((wx + 40)) $((wy + 60)) $((wx + ww - 60)) $((wy + wh - 60))

  local before
  before=$(geometry "$win")
  xdotool key F11
  sleep 1.5
  read -r fx fy fw fh <<<"$(geometry "$win")"
  shot "$label-fullscreen" 0 > /dev/null
  [ "$fx $fy $fw $fh" = "0 0 1280 1024" ] || fail "$label: full screen is $fx $fy $fw $fh, not the screen"
  xdotool key Escape
  sleep 1.5
  [ "$(geometry "$win")" = "$before" ] || fail "$label: after Esc the window is $(geometry "$win"), not $before"
  shot "$label-after-esc" 0 > /dev/null

  # A quarter, scrolled to the top-left corner.
  xdotool key minus minus minus minus
  sleep 0.5
  for _ in $(seq 12); do xdotool key Home Prior; done
  s=$(shot "$label-quarter")
  xdotool getwindowname "$win" | grep -q '(25%)$' || fail "$label: the title is not at 25%: $(xdotool getwindowname "$win")"
  local ox oy
  read -r ox oy <<<"$(analyse "$s" origin | tail -1)"
  [ "$ox" -ge 0 ] || { fail "$label: the picture's corner is not on the screen at 25%"; return; }
  # Screen pixels ox+10 .. ox+109 across, oy+20 .. oy+69 down: picture
  # columns 40 to 439, rows 80 to 279.
  xdotool mousemove $((ox + 10)) $((oy + 20)) mousedown 1 mousemove $((ox + 60)) $((oy + 40)) \
    mousemove $((ox + 109)) $((oy + 69)) mouseup 1
  sleep 0.5
  shot "$label-selection" 0 > /dev/null
  xdotool key alt+e
  sleep 0.5
  xdotool key r
  sleep 1
  local title
  title=$(xdotool getwindowname "$win")
  [[ "$title" == *": 400x200x16.7 Million"* ]] || fail "$label: after Crop the title is \"$title\", not 400x200"
  xdotool key 1
  s=$(shot "$label-cropped")
  convert "$s" "$scratch/shot.ppm"
  # The client's first pixel is picture (40, 80), inside the red marker.
  read -r wx wy ww wh <<<"$(geometry "$win")"
  python3 - "$scratch/shot.ppm" "$wx" "$wy" "$ww" "$wh" <<'PY' || fail "$label: the cropped picture is not picture pixels 40..439 x 80..279"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, px = int(parts[1]), parts[4]
wx, wy, ww, wh = map(int, sys.argv[2:])
at = lambda x, y: tuple(px[3 * (y * w + x):3 * (y * w + x) + 3])
# The client area's top row: the first row below the menu bar whose pixel
# at the window's left edge is red (picture rows 80..279 and columns
# 40..399 are in the red marker).
top = next((y for y in range(wy, wy + 80) if at(wx, y) == (255, 0, 0)), None)
if top is None: sys.exit("no red corner at the window's left edge")
# 400 x 200: red up to column 359 (picture column 399), then the photo,
# whose red counts columns: picture column 400 is 400 % 256 = 144.
if at(wx + 359, top) != (255, 0, 0) or at(wx + 360, top)[0] != 144 or at(wx + 360, top)[1] != 80:
    sys.exit(f"column 360 shows {at(wx + 360, top)}, not picture (400, 80)")
if at(wx + 399, top + 199)[0] != 439 % 256 or at(wx + 399, top + 199)[1] != 279 % 256:
    sys.exit(f"the last pixel shows {at(wx + 399, top + 199)}, not picture (439, 279)")
if at(wx + 400, top)[:2] == (184, 80): sys.exit("the crop is wider than the selection")
print("cropped: 400 x 200 from picture (40, 80)")
PY
  kill $viewer 2>/dev/null
  wait $viewer 2>/dev/null
}

run plain none
run openbox openbox
[ $failures -eq 0 ] && echo "zoom: all checks passed" || { echo "zoom: $failures failures"; exit 1; }
