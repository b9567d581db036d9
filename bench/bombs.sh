#!/usr/bin/env bash
# The largest-picture limit, measured: decompression bombs refused from their
# headers, and a real picture of 40000 x 20000 still opened.
#
#   bench/bombs.sh             (BUILD=dir picks the build, BENCH_DIR the work folder)
#
# For each case it prints the converter's exit status, its time and its peak
# resident memory (from /usr/bin/time), and the message it gave. The bombs:
# 65535 x 65535 pictures declared by 18- to 900-byte TARGA, GIF, BMP, JPEG and PNG
# files (the JPEG 65500 x 65500, the most its library takes), refused by the default limit of 1000 megapixels; a 30000 x 30000
# TARGA, within the default but refused with --max-pixels 500. The big JPEG
# (made by cjpeg from a generated photo-like picture) is opened with --info
# and converted to a JPEG again. Needs python3, cjpeg and GNU time
# (scripts/bootstrap --bench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$(dirname "$here")/build}
ours=$(cd "$build" && pwd)/orvik-convert
[ -x "$ours" ] || { echo "bench/bombs.sh: build first (no $ours)" >&2; exit 1; }
for tool in python3 cjpeg /usr/bin/time; do
  command -v $tool >/dev/null || { echo "bench/bombs.sh: missing $tool (scripts/bootstrap --bench)" >&2; exit 1; }
done

work=${BENCH_DIR:-/tmp/orvik-bench-bombs}
mkdir -p "$work"
cd "$work"
python3 "$here/make_bombs.py" . 65535 65535
python3 "$here/make_bombs.py" . 30000 30000

# A photo-like 40000 x 20000 picture, straight from the generator into
# cjpeg: a few bands of gradients with fine detail, row by row.
big=photo-40000x20000.jpg
if [ ! -f $big ]; then
  python3 - <<'EOF' | cjpeg -quality 85 > $big
import sys
w, h = 40000, 20000
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (w, h))
base = bytes((x * 7 + (x >> 5)) & 0xFF for x in range(3 * w))
for y in range(h):
    shift = (y * 3) % 251
    out.write(base[shift:] + base[:shift])
EOF
fi

printf '%-40s %6s %9s %10s  %s\n' case status ms "peak MB" message
run() {
  local what=$1; shift
  local status=0 start end kb
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o time.txt "$ours" "$@" >/dev/null 2>err.txt || status=$?
  end=$(date +%s%N)
  kb=$(tail -n 1 time.txt)
  printf '%-40s %6s %9s %10s  %s\n' "$what" "$status" "$(((end - start) / 1000000))" "$((kb / 1024))" \
      "$(head -n 1 err.txt | cut -c 1-60)"
}

for f in grey-65535x65535.tga lzw-65535x65535.gif pal-65535x65535.bmp grey-65535x65535.jpg rgb-65535x65535.png; do
  run "$f ($(stat -c %s $f) bytes)" "$f" out.bmp
done
run "grey-30000x30000.tga --max-pixels 500" --max-pixels 500 grey-30000x30000.tga out.bmp
run "$big --info" --info $big
run "$big to JPEG" $big out.jpg
rm -f out.bmp out.jpg time.txt err.txt
