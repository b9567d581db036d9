#!/usr/bin/env bash
# A quick look at the GIF codec's speed: decoding a 256-colour GIF to BMP and
# encoding an 8-bit BMP to GIF, our converter against the peers, whole
# process against whole process, in one hyperfine run each.
#
#   bench/gif.sh [SIZE]        (default 6000x4000; BUILD=dir picks the build)
#
# The full benchmark is bench/run; this one only needs ImageMagick and
# hyperfine (gif2rgb and gm are timed when present).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$(dirname "$here")/build}
ours=$(cd "$build" && pwd)/orvik-convert
size=${1:-6000x4000}
[ -x "$ours" ] || { echo "bench/gif.sh: build first (no $ours)" >&2; exit 1; }
for tool in hyperfine convert compare; do
  command -v $tool >/dev/null || { echo "bench/gif.sh: missing $tool" >&2; exit 1; }
done
has() { command -v "$1" >/dev/null; }

work=${BENCH_DIR:-/tmp/orvik-bench-gif}
mkdir -p "$work"
cd "$work"
base=photo-$size
# The same seeded photo-like plasma as bench/run; the 8-bit BMP uncompressed,
# since the BMP reader takes no RLE.
[ -f $base.ppm ] || convert -seed 7 -size "$size" plasma:fractal -blur 0x1.2 \
    \( -size "$size" xc: -seed 11 +noise Gaussian -colorspace gray -evaluate multiply 0.15 \) \
    -compose softlight -composite -depth 8 $base.ppm
[ -f $base.gif ] || convert $base.ppm -dither FloydSteinberg -colors 256 $base.gif
[ -f $base-8.bmp ] || convert $base.gif -compress none BMP3:$base-8.bmp

# Our output must be right before its time means anything.
"$ours" $base.gif out.bmp
"$ours" $base-8.bmp out.gif
for pair in "out.bmp $base.gif" "out.gif $base-8.bmp"; do
  set -- $pair
  ae=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "$ae" = "0" ] || { echo "bench/gif.sh: $1 and $2 differ ($ae pixels)" >&2; exit 1; }
done

decode=("$ours $base.gif o.bmp" "convert $base.gif BMP3:p.bmp")
has gif2rgb && decode+=("gif2rgb -o p.rgb $base.gif")
has gm && decode+=("gm convert $base.gif BMP3:p.bmp")
encode=("$ours $base-8.bmp o.gif" "convert $base-8.bmp p.gif")
has gm && encode+=("gm convert $base-8.bmp p.gif")

echo "== decode $size GIF (256 colours) =="
hyperfine -N -w 1 -r ${RUNS:-7} "${decode[@]}"
echo "== encode $size 8-bit BMP to GIF =="
hyperfine -N -w 1 -r ${RUNS:-7} "${encode[@]}"
