"""The peer of our 24-bit -> GIF task: Pillow mapping onto the same fixed
8 x 8 x 4 colour cube with Floyd-Steinberg dithering."""
import sys

from PIL import Image


def cube_palette():
    levels = lambda n: [(j * 255 + (n - 1) // 2) // (n - 1) for j in range(n)]
    pal = []
    for r in levels(8):
        for g in levels(8):
            for b in levels(4):
                pal += [r, g, b]
    return pal


src, dst = sys.argv[1], sys.argv[2]
palimg = Image.new("P", (1, 1))
palimg.putpalette(cube_palette())
Image.open(src).convert("RGB").quantize(palette=palimg, dither=Image.Dither.FLOYDSTEINBERG).save(dst)
