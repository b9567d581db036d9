"""Test pictures with wide-gamut profiles embedded, and the check of what
Orvik makes of them against lcms2's own rendering (ΔE76 in CIE Lab).

    python3 profiles.py make DIR        the chart in every format and profile
    python3 profiles.py check DIR CONVERT OUT   convert each and measure
    python3 profiles.py shot SCREENSHOT FILE [DISPLAY.icc]   what the viewer showed
    python3 profiles.py p3 OUT.icc      a Display P3 profile
"""
import ctypes, ctypes.util, io, math, os, subprocess, sys
from PIL import Image, ImageCms

lcms = ctypes.CDLL(ctypes.util.find_library("lcms2"))

class xyY(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("Y", ctypes.c_double)]

def build_profile(white, prims, curve_params, name):
    """An RGB matrix-shaper profile made by lcms2 (parametric curve type 4)."""
    lcms.cmsBuildParametricToneCurve.restype = ctypes.c_void_p
    lcms.cmsCreateRGBProfile.restype = ctypes.c_void_p
    lcms.cmsMLUalloc.restype = ctypes.c_void_p
    params = (ctypes.c_double * 5)(*curve_params)
    curve = lcms.cmsBuildParametricToneCurve(None, 4, params)
    curves = (ctypes.c_void_p * 3)(curve, curve, curve)
    w = xyY(*white)
    p = (xyY * 3)(*[xyY(*c) for c in prims])
    prof = lcms.cmsCreateRGBProfile(ctypes.byref(w), p, curves)
    mlu = lcms.cmsMLUalloc(None, 1)
    lcms.cmsMLUsetASCII(ctypes.c_void_p(mlu), b"en", b"US", name.encode())
    lcms.cmsWriteTag(ctypes.c_void_p(prof), 0x64657363, ctypes.c_void_p(mlu))   # 'desc'
    size = ctypes.c_uint32(0)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(prof), None, ctypes.byref(size))
    buf = ctypes.create_string_buffer(size.value)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(prof), buf, ctypes.byref(size))
    return buf.raw[:size.value]

SRGB_CURVE = (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045)
def display_p3():
    return build_profile((0.3127, 0.3290, 1.0), [(0.680, 0.320, 1), (0.265, 0.690, 1), (0.150, 0.060, 1)],
                         SRGB_CURVE, "Display P3")

PROFILES = {
    "p3": display_p3,
    "adobe": lambda: open("/usr/share/color/icc/colord/AdobeRGB1998.icc", "rb").read(),
    "prophoto": lambda: open("/usr/share/color/icc/colord/ProPhotoRGB.icc", "rb").read(),
}

def chart(w=384, h=256):
    """96 patches of saturated, mid and dark colours, and a strip of smooth
    gradients standing in for a photograph."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    levels = [0, 64, 128, 192, 255]
    colours = []
    for r in levels:
        for g in levels:
            for b in levels:
                colours.append((r, g, b))
    colours = colours[::1][:96] if len(colours) >= 96 else colours
    colours = [colours[(i * 37) % len(colours)] for i in range(96)]
    pw, ph = w // 12, (h * 3 // 4) // 8
    for i, c in enumerate(colours):
        x0, y0 = (i % 12) * pw, (i // 12) * ph
        for y in range(y0, y0 + ph):
            for x in range(x0, x0 + pw):
                px[x, y] = c
    for y in range(8 * ph, h):
        for x in range(w):
            t = x / (w - 1)
            s = (y - 8 * ph) / max(1, h - 8 * ph - 1)
            px[x, y] = (int(255 * t), int(255 * (1 - t) * s + 60 * (1 - s)), int(200 * s * t + 40))
    return im

def make(d):
    os.makedirs(d, exist_ok=True)
    im = chart()
    for name, get in PROFILES.items():
        icc = get()
        open(os.path.join(d, name + ".icc"), "wb").write(icc)
        base = os.path.join(d, name)
        im.save(base + ".jpg", quality=95, icc_profile=icc)
        im.save(base + ".png", icc_profile=icc)
        im.save(base + ".tif", icc_profile=icc)
        im.save(base + ".webp", lossless=True, icc_profile=icc)
        subprocess.run(["heif-enc", "-L", "-o", base + ".heic", base + ".png"], check=True, capture_output=True)
        subprocess.run(["heif-enc", "-A", "-L", "-o", base + ".avif", base + ".png"], check=True, capture_output=True)
        subprocess.run(["cjxl", "-d", "0", base + ".png", base + ".jxl"], check=True, capture_output=True)
    # Colour given as nclx code points only: P3 primaries, sRGB curve.
    im.save(os.path.join(d, "plain.png"))
    # This heif-enc writes its default code points whatever it is told, so
    # the box it wrote is given P3 primaries and the sRGB curve afterwards.
    nclx = os.path.join(d, "nclx-p3.avif")
    subprocess.run(["heif-enc", "-A", "-q", "92", "-o", nclx, os.path.join(d, "plain.png")], check=True, capture_output=True)
    data = bytearray(open(nclx, "rb").read())
    at = data.index(b"colrnclx") + 8
    data[at:at + 4] = bytes([0, 12, 0, 13])
    open(nclx, "wb").write(bytes(data))
    # Wide gamut JPEG XL stored lossy in its own space (XYB), from the P3 chart.
    subprocess.run(["cjxl", "-d", "0.3", os.path.join(d, "p3.png"), os.path.join(d, "p3-lossy.jxl")],
                   check=True, capture_output=True)

def to_lab(im, icc):
    src = ImageCms.ImageCmsProfile(io.BytesIO(icc)) if icc else ImageCms.createProfile("sRGB")
    lab = ImageCms.createProfile("LAB", 6500)
    t = ImageCms.buildTransform(src, lab, "RGB", "LAB", renderingIntent=1)
    return ImageCms.applyTransform(im.convert("RGB"), t)

def to_srgb(im, icc):
    if not icc:
        return im.convert("RGB")
    src = ImageCms.ImageCmsProfile(io.BytesIO(icc))
    t = ImageCms.buildTransform(src, ImageCms.createProfile("sRGB"), "RGB", "RGB", renderingIntent=1)
    return ImageCms.applyTransform(im.convert("RGB"), t)

def delta_e(a, b):
    """ΔE76 of two sRGB pictures of one size: mean and max."""
    la, lb = to_lab(a, None), to_lab(b, None)
    pa, pb = la.getdata(), lb.getdata()
    total, worst, n = 0.0, 0.0, 0
    for (l1, a1, b1), (l2, a2, b2) in zip(pa, pb):
        # Pillow's 8-bit Lab: L 0..255 for 0..100, a and b offset by 128
        d = math.sqrt(((l1 - l2) * 100 / 255) ** 2 + (a1 - a2) ** 2 + (b1 - b2) ** 2)
        total += d
        worst = max(worst, d)
        n += 1
    return total / n, worst

def decoded(path):
    """The input's own pixels and profile, as a decoder gives them."""
    ext = path.rsplit(".", 1)[1]
    if ext in ("heic", "avif"):
        subprocess.run(["heif-convert", path, "/tmp/orvik-icc-dec.png"], check=True, capture_output=True)
        path = "/tmp/orvik-icc-dec.png"
    elif ext == "jxl":
        subprocess.run(["djxl", path, "/tmp/orvik-icc-dec.png", "--bits_per_sample=8"], check=True, capture_output=True)
        path = "/tmp/orvik-icc-dec.png"
    im = Image.open(path)
    return im.convert("RGB"), im.info.get("icc_profile")

def check(d, convert, out):
    os.makedirs(out, exist_ok=True)
    p3 = open(os.path.join(d, "p3.icc"), "rb").read()
    rows = []
    for f in sorted(os.listdir(d)):
        if f.endswith((".icc", ".png")) and not f.endswith(("p3.png", "adobe.png", "prophoto.png")):
            continue
        if f == "plain.png":
            continue
        path = os.path.join(d, f)
        pixels, icc = decoded(path)
        if f.startswith("nclx-p3"):
            icc = p3       # what the code points say
        reference = to_srgb(pixels, icc)
        for target in ("png", "jpg", "tif", "webp", "bmp", "srgb.png"):
            o = os.path.join(out, f + "." + target)
            args = [convert] + (["--to-srgb"] if target == "srgb.png" else []) + ["--quality", "95", path, o]
            if target == "webp":
                args = [convert, "--webp-quality", "lossless", path, o]
            r = subprocess.run(args, capture_output=True, text=True)
            if r.returncode != 0:
                rows.append((f, target, "FAILED " + r.stderr.strip()[:60], "", ""))
                continue
            got = Image.open(o)
            shown = to_srgb(got, got.info.get("icc_profile"))
            want = reference
            if target == "jpg":
                # JPEG's own loss (4:2:0 at quality 95) is no colour shift:
                # the same pixels and profile through Pillow's JPEG writer
                # are what a converter that shifts nothing would give.
                buf = io.BytesIO()
                pixels.save(buf, "JPEG", quality=95, subsampling=2, icc_profile=icc)
                buf.seek(0)
                again = Image.open(buf)
                want = to_srgb(again, again.info.get("icc_profile"))
            mean, worst = delta_e(shown, want)
            carried = "profile" if got.info.get("icc_profile") else "none"
            rows.append((f, target, carried, "%.2f" % mean, "%.2f" % worst))
    for r in rows:
        print("%-18s %-9s %-8s %6s %6s" % r)
    bad = [r for r in rows if not r[3] or float(r[3]) > 0.5 or float(r[4]) > 2.5]
    print("over the bounds (mean 0.5, max 2.5):", len(bad))

def shot(screenshot, path, display_icc=None, icc_override=None):
    """The picture as the viewer showed it in a screenshot against lcms2's
    rendering of the input's pixels for the display (sRGB when none): the
    picture is found where its rendering matches best."""
    pixels, icc = decoded(path)
    if icc_override:
        icc = open(icc_override, "rb").read()
    target = ImageCms.ImageCmsProfile(display_icc) if display_icc else ImageCms.createProfile("sRGB")
    src = ImageCms.ImageCmsProfile(io.BytesIO(icc)) if icc else ImageCms.createProfile("sRGB")
    t = ImageCms.buildTransform(src, target, "RGB", "RGB", renderingIntent=1)
    want = ImageCms.applyTransform(pixels, t)
    screen = Image.open(screenshot).convert("RGB")
    w, h = want.size
    wp, sp = want.load(), screen.load()
    best = None
    for oy in range(0, 120):
        for ox in range(0, 120):
            if ox + w > screen.size[0] or oy + h > screen.size[1]:
                continue
            err = sum(abs(wp[x, y][c] - sp[ox + x, oy + y][c]) for x in range(0, w, 37) for y in range(0, h, 29) for c in range(3))
            if best is None or err < best[0]:
                best = (err, ox, oy)
    _, ox, oy = best
    shown = screen.crop((ox, oy, ox + w, oy + h))
    # ΔE in the display's own terms: both through the display profile to Lab.
    la, lb = to_lab(shown, open(display_icc, "rb").read() if display_icc else None), to_lab(want, open(display_icc, "rb").read() if display_icc else None)
    total = worst = 0.0
    for (l1, a1, b1), (l2, a2, b2) in zip(la.getdata(), lb.getdata()):
        d = math.sqrt(((l1 - l2) * 100 / 255) ** 2 + (a1 - a2) ** 2 + (b1 - b2) ** 2)
        total += d
        worst = max(worst, d)
    same = sum(1 for a, b in zip(shown.getdata(), pixels.getdata()) if a == b)
    print("%s: picture at %d,%d; against lcms2's rendering mean %.2f max %.2f; %.1f%% of pixels equal to the raw input" %
          (os.path.basename(path), ox, oy, total / (w * h), worst, 100.0 * same / (w * h)))

if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "p3":
        open(sys.argv[2], "wb").write(display_p3())
    elif sys.argv[1] == "shot":
        shot(sys.argv[2], sys.argv[3], *(sys.argv[4:5] or [None]))
    else:
        check(sys.argv[2], sys.argv[3], sys.argv[4])
