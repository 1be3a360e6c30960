#!/usr/bin/env python3
"""Writes every picture of qml/imgs: the SVG icons, logo.png, logo.ico and QR.jpg.

Standard library only, so it runs on any machine with Python 3. The output is
committed; run this again only after changing a drawing:

    python3 scripts/make_images.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qml", "imgs")

BLACK = "#000000"
BLUE = "#0066ff"
WHITE = "#ffffff"

# Shared stroke style of the outline icons.
LINE = 'fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'

# Menu icons: one drawing each on a 24 x 24 view box; "{c}" is the icon colour,
# black for the normal and blue for the selected variant.
MENU_ICONS = {
    # navigation bar
    "medicine": f"""<g {LINE}>
  <path d="M9 6V4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5V6"/>
  <rect x="3" y="6" width="18" height="14" rx="2"/>
  <path d="M12 9.5v7M8.5 13h7"/>
</g>""",
    "car": f"""<g {LINE}>
  <path d="M5 16.5H4a1 1 0 0 1-1-1V12l2-5.2A2 2 0 0 1 6.9 5.5h10.2a2 2 0 0 1 1.9 1.3L21 12v3.5a1 1 0 0 1-1 1h-1"/>
  <path d="M9 16.5h6M3.5 12h17"/>
  <circle cx="7" cy="17" r="2"/>
  <circle cx="17" cy="17" r="2"/>
</g>""",
    "Tools": """<g fill="{c}" transform="rotate(45 12 12)">
  <rect x="10.4" y="9" width="3.2" height="13.5" rx="1.6"/>
  <path d="M8 3.5A5 5 0 1 0 16 3.5H14V7H10V3.5Z"/>
</g>""",
    "help": f"""<g {LINE}>
  <circle cx="12" cy="12" r="9"/>
  <path d="M9.5 9.5a2.5 2.5 0 1 1 3.6 2.25c-.7.35-1.1 1-1.1 1.75v.5"/>
</g>
<circle cx="12" cy="17" r="1.2" fill="{{c}}"/>""",
    # medical charge checks
    "convert": f"""<path {LINE} d="M4 8h14M14 4l4 4-4 4M20 16H6M10 12l-4 4 4 4"/>""",
    "high": f"""<path {LINE} d="M3 17l6-6 4 4 8-8M15 7h6v6"/>""",
    "DocumentCopy24Filled": f"""<path {LINE} d="M4 7.5V19a3 3 0 0 0 3 3h9"/>
<path fill="{{c}}" d="M9.5 2H15l5 5v10a2 2 0 0 1-2 2H9.5a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.5" stroke-linejoin="round" d="M14.5 2.5V6.5a1 1 0 0 0 1 1h4"/>""",
    "FolderCopyRounded": f"""<path {LINE} d="M2.5 9.5V19a2 2 0 0 0 2 2h14"/>
<path fill="{{c}}" d="M8 4h4l2 2h6a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"/>""",
    "BxsUpArrowSquare": """<path fill="{c}" fill-rule="evenodd"
  d="M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z
     M12 6.5L17 12H13.5v5.5h-3V12H7z"/>""",
    "DriveFolderUploadRounded": """<path fill="{c}" fill-rule="evenodd"
  d="M4 4h5l2 2h9a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z
     M12 8.5L16.5 13H13.5v4h-3v-4H7.5z"/>""",
    "Beaker24Filled": f"""<path fill="{{c}}" d="M7.5 2h9v2H15v5.3l5.3 9.1A2.1 2.1 0 0 1 18.5 21.5h-13a2.1 2.1 0 0 1-1.8-3.1L9 9.3V4H7.5z"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.5" stroke-linecap="round" d="M7.2 15h9.6"/>""",
    "PieChartFill": """<path fill="{c}" d="M11 3.5A8.5 8.5 0 1 0 19.5 12H11z"/>
<path fill="{c}" d="M13 1.5A8.5 8.5 0 0 1 21.5 10H13z"/>""",
    "Widget": f"""<g {LINE}>
  <rect x="3" y="3" width="7.5" height="7.5" rx="1.5"/>
  <rect x="3" y="13.5" width="7.5" height="7.5" rx="1.5"/>
  <rect x="13.5" y="13.5" width="7.5" height="7.5" rx="1.5"/>
  <rect x="14" y="3.5" width="6.5" height="6.5" rx="1.2" transform="rotate(45 17.25 6.75)"/>
</g>""",
    "TextBulletListSquare24Filled": f"""<rect x="3" y="3" width="18" height="18" rx="3" fill="{{c}}"/>
<g fill="{WHITE}"><circle cx="7.5" cy="8" r="1.2"/><circle cx="7.5" cy="12" r="1.2"/><circle cx="7.5" cy="16" r="1.2"/></g>
<path fill="none" stroke="{WHITE}" stroke-width="1.6" stroke-linecap="round" d="M10.5 8h6M10.5 12h6M10.5 16h6"/>""",
    "ShapeIntersect24Filled": f"""<g {LINE}>
  <rect x="3" y="3" width="12" height="12" rx="2"/>
  <rect x="9" y="9" width="12" height="12" rx="2"/>
</g>
<rect x="9" y="9" width="6" height="6" fill="{{c}}"/>""",
    # table tools
    "AppleShortcutsSolid": f"""<path fill="{{c}}" d="M12 3l9 5.5-9 5.5-9-5.5z"/>
<path {LINE} d="M3 13.5l9 5.5 9-5.5"/>""",
    "TableMoveAbove": f"""<g {LINE}>
  <path d="M12 9V2.5M9 5.5l3-3 3 3"/>
  <rect x="3" y="11.5" width="18" height="9.5" rx="2"/>
  <path d="M3 16.25h18M9 11.5V21M15 11.5V21"/>
</g>""",
    "TableMoveRight24Filled": f"""<rect x="2" y="4" width="12" height="16" rx="2" fill="{{c}}"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.5" d="M2 9.5h12M2 14.5h12M8 4v16"/>
<path {LINE} d="M16.5 12H22M19.5 9l3 3-3 3"/>""",
    "FileCsvSolid": f"""<path fill="{{c}}" d="M6 2h8l6 6v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.5" stroke-linejoin="round" d="M13.5 2.5V8.5h6"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.5" stroke-linecap="round" d="M7.5 12.5h9M7.5 16.5h9M12 11v7"/>""",
    "Translate": f"""<g {LINE}>
  <path d="M3 5.5h9M7.5 3v2.5"/>
  <path d="M10 5.5c-.6 3.4-2.6 6.2-6 8"/>
  <path d="M5.5 8.5c1.1 2 2.8 3.6 5 4.8"/>
  <path d="M13 21l4-10 4 10M14.4 17.5h5.2"/>
</g>""",
    # help
    "CheckboxChecked24Filled": f"""<rect x="3" y="3" width="18" height="18" rx="4" fill="{{c}}"/>
<path fill="none" stroke="{WHITE}" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" d="M7.5 12.5l3 3 6-6.5"/>""",
    "BaselineBook": f"""<path fill="{{c}}" d="M6 2h12a1 1 0 0 1 1 1v18a1 1 0 0 1-1 1H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>
<path fill="{WHITE}" d="M9 2.8h4v7.7l-2-1.5-2 1.5z"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.3" d="M4.6 18.5H19"/>""",
    "VideoFill": """<rect x="2" y="6" width="14" height="12" rx="2.5" fill="{c}"/>
<path fill="{c}" d="M17.5 10.2L22 7.5v9l-4.5-2.7z"/>""",
    "BxsMessageDetail": f"""<path fill="{{c}}" d="M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2h-9l-5 4v-4H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/>
<path fill="none" stroke="{WHITE}" stroke-width="1.6" stroke-linecap="round" d="M6.5 8h11M6.5 12.5h7"/>""",
    # parking charge checks
    "task": f"""<g {LINE}>
  <rect x="5" y="4" width="14" height="18" rx="2"/>
  <rect x="9" y="2" width="6" height="4" rx="1"/>
  <path d="M9 13.5l2 2 4-4.5"/>
</g>""",
}

# Pictures drawn in fixed colours: name -> (view box size, body).
FIXED_ICONS = {
    "back.svg": (24, f'<path {LINE.format(c=BLACK)} d="M19 12H5M11 6l-6 6 6 6"/>'),
    "forward.svg": (24, f'<path {LINE.format(c=BLACK)} d="M5 12h14M13 6l6 6-6 6"/>'),
    "folder.svg": (48, """<path fill="#FFA000" d="M40 12H22l-4-4H8c-2.2 0-4 1.8-4 4v8h40v-4c0-2.2-1.8-4-4-4z"/>
<path fill="#FFCA28" d="M40 12H8c-2.2 0-4 1.8-4 4v20c0 2.2 1.8 4 4 4h32c2.2 0 4-1.8 4-4V16c0-2.2-1.8-4-4-4z"/>"""),
    "data.svg": (48, "\n".join(
        ['<rect x="6" y="6" width="36" height="36" rx="3" fill="#00BCD4"/>',
         '<path fill="#0097A7" d="M9 6h30a3 3 0 0 1 3 3v6H6V9a3 3 0 0 1 3-3z"/>']
        + [f'<rect x="{x}" y="{y}" width="9" height="6" fill="#90CAF9"/>'
           for y in (18, 25.5, 33) for x in (9, 19.5, 30)])),
    "UpdateRotation.svg": (24, f"""<g {LINE.format(c="#6a6a6a")}>
  <path d="M19.5 12a7.5 7.5 0 0 1-13 5.1M4.5 12a7.5 7.5 0 0 1 13-5.1"/>
  <path d="M17.5 3v4h-4M6.5 21v-4h4"/>
</g>"""),
    "WindowMinLine.svg": (16, f'<rect x="3" y="7.4" width="10" height="1.2" rx="0.6" fill="{BLACK}"/>'),
    "WindowMaxLine.svg": (16, f"""<g fill="none" stroke="{BLACK}" stroke-width="1.2" stroke-linejoin="round">
  <rect x="2.6" y="5" width="8.4" height="8.4" rx="1.5"/>
  <path d="M5 2.6h6.9a1.5 1.5 0 0 1 1.5 1.5V11"/>
</g>"""),
    "WindowCloseLine.svg": (36, f'<path fill="none" stroke="{BLACK}" stroke-width="2.2" stroke-linecap="round" d="M11 11l14 14M25 11L11 25"/>'),
    "WindowCloseLine_white.svg": (36, f'<path fill="none" stroke="{WHITE}" stroke-width="2.2" stroke-linecap="round" d="M11 11l14 14M25 11L11 25"/>'),
}


def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n{body}\n</svg>\n')


def write(name, data):
    mode = "w" if isinstance(data, str) else "wb"
    with open(os.path.join(OUT, name), mode, **({"encoding": "utf-8", "newline": "\n"} if mode == "w" else {})) as f:
        f.write(data)


# ---------------------------------------------------------------- raster logo

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def round_rect_dist(px, py, x0, y0, x1, y1, r):
    qx = abs(px - (x0 + x1) / 2) - ((x1 - x0) / 2 - r)
    qy = abs(py - (y0 + y1) / 2) - ((y1 - y0) / 2 - r)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def logo_pixels(size):
    """RGBA rows of the logo at `size` pixels: a blue tile with a white lens
    over a check mark, drawn from signed distances (one-pixel anti-aliasing)."""
    s = size / 500.0
    rows = []
    top, bottom = (0x1a, 0x7a, 0xff), (0x00, 0x52, 0xcc)
    for yi in range(size):
        row = bytearray()
        for xi in range(size):
            # Work in the 500-unit drawing space; distances back in pixels.
            x, y = (xi + 0.5) / s, (yi + 0.5) / s
            d_tile = round_rect_dist(x, y, 20, 20, 480, 480, 100) * s
            a_tile = max(0.0, min(1.0, 0.5 - d_tile))
            if a_tile <= 0:
                row += b"\0\0\0\0"
                continue
            d_ring = (abs(math.hypot(x - 215, y - 215) - 100) - 16) * s
            d_handle = (seg_dist(x, y, 300, 300, 385, 385) - 24) * s
            d_check = min(seg_dist(x, y, 165, 220, 203, 258), seg_dist(x, y, 203, 258, 268, 180)) - 15
            d_white = min(d_ring, d_handle, d_check * s)
            a_white = max(0.0, min(1.0, 0.5 - d_white))
            t = yi / max(1, size - 1)
            base = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
            rgb = [round(base[i] + (255 - base[i]) * a_white) for i in range(3)]
            row += bytes(rgb) + bytes([round(255 * a_tile)])
        rows.append(bytes(row))
    return rows


def png(width, height, rows, color_type=6):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    """An ICO file with one 32-bit BGRA bitmap per size (bottom-up rows plus
    the one-bit AND mask), which every ICO reader understands."""
    images = []
    for size in sizes:
        rows = logo_pixels(size)
        xor = bytearray()
        for r in reversed(rows):
            for i in range(0, len(r), 4):
                xor += bytes((r[i + 2], r[i + 1], r[i], r[i + 3]))
        mask_stride = ((size + 31) // 32) * 4
        mask = bytes(mask_stride * size)  # all opaque: the alpha channel decides
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, header + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(d for _, d in images)


# ------------------------------------------------------------- QR-like JPEG

def qr_modules(n=25):
    """A QR-like module pattern: three finder squares, timing lines and
    deterministic filler. It encodes nothing."""
    grid = [[False] * n for _ in range(n)]
    seed = 20260330

    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed >> 16

    reserved = [[False] * n for _ in range(n)]
    for ox, oy in ((0, 0), (n - 7, 0), (0, n - 7)):
        for y in range(-1, 8):
            for x in range(-1, 8):
                gx, gy = ox + x, oy + y
                if 0 <= gx < n and 0 <= gy < n:
                    reserved[gy][gx] = True
                    ring = max(abs(x - 3), abs(y - 3))
                    grid[gy][gx] = 0 <= x <= 6 and 0 <= y <= 6 and ring != 2
    for i in range(8, n - 8):
        grid[6][i] = grid[i][6] = i % 2 == 0
        reserved[6][i] = reserved[i][6] = True
    for y in range(n):
        for x in range(n):
            if not reserved[y][x]:
                grid[y][x] = rnd() % 100 < 48
    return grid


ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22,
          29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103,
          121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
AC_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALS = [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14,
    0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09,
    0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
    0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
    0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA,
    0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA]


def huff_codes(bits, vals):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def jpeg_gray(width, height, pixels):
    """Baseline grayscale JPEG of `pixels` (rows of 0..255 values); width and
    height are multiples of 8."""
    dc, ac = huff_codes(DC_BITS, DC_VALS), huff_codes(AC_BITS, AC_VALS)
    cos = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
    out, acc, nbits = bytearray(), 0, 0

    def put(code, length):
        nonlocal acc, nbits
        acc, nbits = (acc << length) | code, nbits + length
        while nbits >= 8:
            nbits -= 8
            b = (acc >> nbits) & 0xFF
            out.append(b)
            if b == 0xFF:
                out.append(0)

    def magnitude(v):
        size = abs(v).bit_length()
        return size, (v if v >= 0 else v + (1 << size) - 1)

    prev = 0
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            blk = [[pixels[by + y][bx + x] - 128 for x in range(8)] for y in range(8)]
            coef = []
            for v in range(8):
                for u in range(8):
                    s = sum(blk[y][x] * cos[u][x] * cos[v][y] for y in range(8) for x in range(8))
                    cu = math.sqrt(0.5) if u == 0 else 1.0
                    cv = math.sqrt(0.5) if v == 0 else 1.0
                    coef.append(round(0.25 * cu * cv * s / LUMA_Q[v * 8 + u]))
            zz = [coef[i] for i in ZIGZAG]
            size, bits = magnitude(zz[0] - prev)
            prev = zz[0]
            put(*dc[size])
            if size:
                put(bits, size)
            run = 0
            for v in zz[1:]:
                if v == 0:
                    run += 1
                    continue
                while run > 15:
                    put(*ac[0xF0])
                    run -= 16
                size, bits = magnitude(v)
                put(*ac[(run << 4) | size])
                put(bits, size)
                run = 0
            if run:
                put(*ac[0x00])
    if nbits:
        put((1 << (8 - nbits)) - 1, 8 - nbits)

    def seg(marker, data):
        return struct.pack(">HH", marker, len(data) + 2) + data
    return (b"\xff\xd8"
            + seg(0xFFE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
            + seg(0xFFDB, b"\0" + bytes(LUMA_Q[i] for i in ZIGZAG))
            + seg(0xFFC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + seg(0xFFC4, b"\x00" + bytes(DC_BITS) + bytes(DC_VALS) + b"\x10" + bytes(AC_BITS) + bytes(AC_VALS))
            + seg(0xFFDA, b"\x01\x01\x00\x00\x3f\x00") + bytes(out) + b"\xff\xd9")


def qr_jpeg():
    grid = qr_modules()
    quiet, cell = 4, 8  # one module per 8 x 8 block keeps the edges sharp
    n = len(grid) + 2 * quiet
    pixels = [[0 if (quiet <= y // cell < n - quiet and quiet <= x // cell < n - quiet
                     and grid[y // cell - quiet][x // cell - quiet]) else 255
               for x in range(n * cell)] for y in range(n * cell)]
    return jpeg_gray(n * cell, n * cell, pixels)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, body in MENU_ICONS.items():
        write(f"{name}_black.svg", svg(24, body.replace("{c}", BLACK)))
        write(f"{name}_blue.svg", svg(24, body.replace("{c}", BLUE)))
    for name, (size, body) in FIXED_ICONS.items():
        write(name, svg(size, body))
    write("logo.png", png(500, 500, logo_pixels(500)))
    write("logo.ico", ico([32, 256]))
    write("QR.jpg", qr_jpeg())


if __name__ == "__main__":
    main()
