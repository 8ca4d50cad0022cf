#!/usr/bin/env python3
"""Draws the bitmaps of the main window and the ST browser, and the application icon.

Writes 24-bit BMP files into src/platform/win32/resources/bitmaps/ (bmpNN.bmp, NN = resource
id) and src/platform/win32/resources/diskferry.ico (32x32 and 16x16, 32-bit).  Uses only the
Python standard library: the words are painted with a small pixel font
defined below, scaled where there is room.

Run from anywhere:  python3 tools/gen_bitmaps.py
"""

import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "src", "platform", "win32", "resources", "bitmaps")
ICO_PATH = os.path.join(ROOT, "src", "platform", "win32", "resources", "diskferry.ico")

# The window background, so that bitmaps blend into the dialog.
GREY = (217, 217, 217)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
DARK = (64, 64, 64)
SHADOW = (128, 128, 128)

# ---------------------------------------------------------------------------
# Pixel font: 7 rows above the baseline, 2 below for descenders.  Each glyph
# is a list of rows; '#' is ink.  Widths vary; the advance is width + 1.

FONT_SRC = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "J": ["..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "b": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "####."],
    "c": [".....", ".....", ".###.", "#....", "#....", "#....", ".###."],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "f": ["..##", ".#..", "####", ".#..", ".#..", ".#..", ".#.."],
    "g": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "h": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "i": [".#.", "...", "##.", ".#.", ".#.", ".#.", "###"],
    "j": ["...#", "....", "..##", "...#", "...#", "...#", "...#", "#..#", ".##."],
    "k": ["#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."],
    "l": ["##.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "n": [".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "p": [".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."],
    "q": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "w": [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "x": [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "y": [".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "z": [".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    "<": ["...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#"],
    ">": ["#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."],
    "!": ["#", "#", "#", "#", "#", ".", "#"],
    ".": [".", ".", ".", ".", ".", ".", "#"],
    "-": ["....", "....", "....", "####", "....", "....", "...."],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}

GLYPH_ROWS = 9  # 7 above the baseline, 2 below
CAP_ROWS = 7


def glyph(ch):
    rows = FONT_SRC[ch]
    width = max(len(r) for r in rows)
    return width, [r.ljust(width, ".") for r in rows]


def text_width(text, scale=1, bold=False):
    """Pixels from the left edge of the first glyph to the right edge of the last."""
    w = 0
    for i, ch in enumerate(text):
        gw, _ = glyph(ch)
        w += gw * scale + (1 if bold else 0)
        if i + 1 < len(text):
            w += scale
    return w


class Canvas:
    def __init__(self, width, height, colour=GREY):
        self.w = width
        self.h = height
        self.px = [[colour] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = colour

    def get(self, x, y):
        return self.px[y][x]

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0..x1-1, y0..y1-1."""
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                row[x] = colour

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / span
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.rect(x0, y, x1, y + 1, c)

    def frame(self, x0, y0, x1, y1, topleft, bottomright):
        """A one-pixel bevel around x0..x1-1, y0..y1-1."""
        for x in range(x0, x1):
            self.set(x, y0, topleft)
            self.set(x, y1 - 1, bottomright)
        for y in range(y0, y1):
            self.set(x0, y, topleft)
            self.set(x1 - 1, y, bottomright)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def text(self, x, y, text, colour, scale=1, bold=False):
        """Paints `text` with its cap top at y."""
        for ch in text:
            gw, rows = glyph(ch)
            for ry, row in enumerate(rows):
                for rx, c in enumerate(row):
                    if c != "#":
                        continue
                    for dy in range(scale):
                        for dx in range(scale + (1 if bold else 0)):
                            self.set(x + rx * scale + dx, y + ry * scale + dy, colour)
            x += gw * scale + scale + (1 if bold else 0)

    def text_centred(self, cx, y, text, colour, scale=1, bold=False):
        self.text(cx - text_width(text, scale, bold) // 2, y, text, colour, scale, bold)

    def lines_centred(self, lines, colour, scale=1, bold=False, top=None, bottom=None, gap=2):
        """Paints lines centred horizontally and as a block vertically."""
        top = 0 if top is None else top
        bottom = self.h if bottom is None else bottom
        line_h = CAP_ROWS * scale
        total = len(lines) * line_h + (len(lines) - 1) * gap
        y = top + (bottom - top - total) // 2
        for line in lines:
            self.text_centred(self.w // 2, y, line, colour, scale, bold)
            y += line_h + gap


# ---------------------------------------------------------------------------
# Output


def bmp_bytes(canvas):
    """A 24-bit bottom-up Windows bitmap."""
    stride = (canvas.w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(canvas.h - 1, -1, -1):
        row = bytearray()
        for r, g, b in canvas.px[y]:
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def ico_bytes(canvases, transparent):
    """An icon file with one 32-bit image per canvas; `transparent` pixels get alpha 0."""
    images = []
    for c in canvases:
        xor = bytearray()
        for y in range(c.h - 1, -1, -1):
            for px in c.px[y]:
                alpha = 0 if px == transparent else 255
                xor += bytes((px[2], px[1], px[0], alpha))
        mask_stride = ((c.w + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.h - 1, -1, -1):
            bits = bytearray(mask_stride)
            for x, px in enumerate(c.px[y]):
                if px == transparent:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append(info + bytes(xor) + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(canvases))
    offset = 6 + 16 * len(canvases)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return out


# ---------------------------------------------------------------------------
# Pictures

FACE_TOP = (246, 246, 240)
FACE_BOTTOM = (200, 206, 214)
PRESSED_TOP = (70, 82, 110)
PRESSED_BOTTOM = (40, 48, 70)
INK = (16, 24, 64)


def button(width, height, lines, pressed=False, scale=1, bold=False, accent=(40, 90, 170)):
    """A raised button face with its words; pressed: dark, sunken, words shifted."""
    c = Canvas(width, height)
    if not pressed:
        c.vgradient(1, 1, width - 1, height - 1, FACE_TOP, FACE_BOTTOM)
        c.rect(1, height - 4, width - 1, height - 2, accent)
        c.frame(0, 0, width, height, WHITE, DARK)
        c.frame(1, 1, width - 1, height - 1, FACE_TOP, SHADOW)
        c.lines_centred(lines, INK, scale, bold, top=1, bottom=height - 3)
    else:
        c.vgradient(1, 1, width - 1, height - 1, PRESSED_TOP, PRESSED_BOTTOM)
        c.frame(0, 0, width, height, DARK, WHITE)
        c.frame(1, 1, width - 1, height - 1, BLACK, SHADOW)
        c.frame(2, 2, width - 2, height - 2, (255, 200, 40), (255, 200, 40))
        c.lines_centred(lines, (255, 236, 150), scale, bold, top=3, bottom=height - 1)
    return c


def floppy(highlighted):
    """A 3.5-inch disk with the letter A on its label."""
    c = Canvas(64, 64)
    body = (40, 70, 150) if not highlighted else (30, 150, 60)
    edge = (20, 35, 80) if not highlighted else (10, 80, 25)
    if highlighted:
        # A yellow glow around the disk.
        c.rect(1, 1, 63, 63, (255, 220, 60))
        c.frame(1, 1, 63, 63, (255, 180, 0), (255, 180, 0))
    c.rect(5, 5, 59, 59, body)
    c.frame(5, 5, 59, 59, edge, edge)
    # Cut corner at the top right.
    for i in range(5):
        for j in range(5 - i):
            c.set(58 - j, 5 + i, (255, 220, 60) if highlighted else GREY)
    # Metal shutter with its window.
    c.rect(18, 5, 46, 22, (196, 200, 206))
    c.frame(18, 5, 46, 22, WHITE, SHADOW)
    c.rect(36, 8, 42, 19, (60, 60, 70))
    # Label.
    c.rect(11, 28, 53, 57, (250, 250, 244))
    c.frame(11, 28, 53, 57, SHADOW, SHADOW)
    for y in (31, 33):
        c.rect(13, y, 51, y + 1, (170, 190, 230))
    c.text_centred(32, 35, "A", (200, 20, 20) if not highlighted else (10, 110, 30), scale=3)
    # Write-protect notch.
    c.rect(7, 50, 10, 55, (20, 20, 20))
    return c


def open_image(another):
    c = Canvas(64, 64)
    c.vgradient(1, 1, 63, 63, FACE_TOP, FACE_BOTTOM)
    c.frame(0, 0, 64, 64, WHITE, DARK)
    c.frame(1, 1, 63, 63, FACE_TOP, SHADOW)
    # A folder.
    folder = (236, 180, 40)
    c.rect(8, 6, 20, 9, folder)
    c.rect(8, 9, 30, 24, folder)
    c.frame(8, 9, 30, 24, (255, 220, 120), (150, 100, 10))
    # An image file (a page with a disk on it).
    c.rect(36, 5, 54, 25, WHITE)
    c.frame(36, 5, 54, 25, SHADOW, SHADOW)
    c.rect(40, 9, 50, 19, (40, 70, 150))
    c.rect(43, 9, 47, 12, (196, 200, 206))
    c.rect(42, 14, 48, 19, WHITE)
    lines = ["Open", "another", "image file"] if another else ["Open", "image", "file"]
    c.lines_centred(lines, INK, 1, top=26, bottom=62, gap=2)
    return c


# ---------------------------------------------------------------------------
# The ST browser's buttons: 64x64 faces with a picture above their words.

FOLDER = (236, 180, 40)
FOLDER_LIGHT = (255, 220, 120)
FOLDER_DARK = (150, 100, 10)
ARROW = (40, 150, 60)
RED = (200, 20, 20)


def tile(lines, accent=(40, 90, 170)):
    """The face of a browser button with its words in the lower half."""
    c = Canvas(64, 64)
    c.vgradient(1, 1, 63, 63, FACE_TOP, FACE_BOTTOM)
    c.rect(1, 60, 63, 62, accent)
    c.frame(0, 0, 64, 64, WHITE, DARK)
    c.frame(1, 1, 63, 63, FACE_TOP, SHADOW)
    c.lines_centred(lines, INK, 1, top=33, bottom=60, gap=2)
    return c


def folder_shape(c, x0, y0, x1, y1, open_=False):
    """A folder with its tab; open_: the front flap tilted forward."""
    c.rect(x0, y0, x0 + (x1 - x0) * 2 // 5, y0 + 3, FOLDER)
    c.frame(x0, y0, x0 + (x1 - x0) * 2 // 5, y0 + 4, FOLDER_LIGHT, FOLDER_DARK)
    c.rect(x0, y0 + 3, x1, y1, FOLDER)
    c.frame(x0, y0 + 3, x1, y1, FOLDER_LIGHT, FOLDER_DARK)
    if open_:
        # A sheet sticking out and the front flap leaning forward.
        c.rect(x0 + 4, y0 + 1, x1 - 4, y0 + 8, WHITE)
        c.frame(x0 + 4, y0 + 1, x1 - 4, y0 + 8, SHADOW, SHADOW)
        top = y0 + 8
        for y in range(top, y1):
            shift = (y1 - y) // 3
            c.rect(x0 + 3 - shift + 3, y, x1 + 2 - shift, y + 1, (250, 200, 70))
        c.rect(x0 + 3, top, x1 + 2 - (y1 - top) // 3, top + 1, FOLDER_LIGHT)
        c.rect(x0 + 3, y1 - 1, x1 + 2, y1, FOLDER_DARK)


def arrow_up(c, cx, y0, y1, colour):
    """An arrow pointing up: head at y0, shaft down to y1."""
    for i in range(6):
        c.rect(cx - i, y0 + i, cx + i + 1, y0 + i + 1, colour)
    c.rect(cx - 2, y0 + 6, cx + 3, y1, colour)


def arrow_right(c, x0, x1, cy, colour):
    """An arrow pointing right: shaft from x0, head ending at x1."""
    c.rect(x0, cy - 2, x1 - 5, cy + 3, colour)
    for i in range(6):
        c.rect(x1 - 6 + i, cy - 5 + i, x1 - 5 + i, cy + 6 - i, colour)


def small_floppy(c, x0, y0, size=18):
    c.rect(x0, y0, x0 + size, y0 + size, (40, 70, 150))
    c.frame(x0, y0, x0 + size, y0 + size, (20, 35, 80), (20, 35, 80))
    c.rect(x0 + size // 4, y0, x0 + size * 3 // 4, y0 + size * 3 // 8, (196, 200, 206))
    c.rect(x0 + size // 2 + 1, y0 + 1, x0 + size * 3 // 4 - 1, y0 + size * 3 // 8 - 1, (60, 60, 70))
    c.rect(x0 + 3, y0 + size // 2, x0 + size - 3, y0 + size - 1, (250, 250, 244))


def page(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1, WHITE)
    c.frame(x0, y0, x1, y1, SHADOW, SHADOW)
    for y in range(y0 + 4, y1 - 2, 3):
        c.rect(x0 + 3, y, x1 - 3, y + 1, (120, 140, 200))


def dir_up():
    c = tile(["Dir Up"])
    folder_shape(c, 10, 9, 40, 30)
    arrow_up(c, 47, 4, 28, ARROW)
    return c


def open_dir():
    c = tile(["Open Dir"])
    folder_shape(c, 14, 7, 46, 29, open_=True)
    return c


def extract():
    c = tile(["Extract"])
    small_floppy(c, 6, 8)
    arrow_right(c, 26, 40, 17, ARROW)
    page(c, 42, 6, 58, 28)
    return c


def dest_dir():
    c = tile(["Dest Dir"])
    folder_shape(c, 22, 9, 54, 30)
    arrow_right(c, 5, 24, 21, RED)
    return c


def exit_door():
    c = tile(["Exit"], accent=(190, 30, 30))
    # A door frame with the door standing open.
    c.rect(20, 4, 44, 31, (60, 40, 30))
    c.rect(22, 6, 42, 31, (250, 236, 170))
    wood = (150, 90, 40)
    for x in range(22, 34):
        top = 6 + (x - 22) // 3
        bottom = 31 - (x - 22) // 4
        c.rect(x, top, x + 1, bottom, wood)
    c.rect(22, 6, 23, 31, (100, 60, 25))
    c.disc(31, 19, 1.3, (240, 200, 40))
    # A step leading out.
    arrow_right(c, 44, 58, 22, RED)
    return c


def add_files():
    c = tile(["Add files"])
    page(c, 10, 7, 26, 29)
    page(c, 15, 4, 31, 26)
    # A plus.
    c.rect(40, 14, 54, 18, ARROW)
    c.rect(45, 9, 49, 23, ARROW)
    return c


def new_folder():
    c = tile(["New", "folder"])
    folder_shape(c, 8, 8, 40, 29)
    # A star for new.
    star = (250, 200, 0)
    c.rect(45, 14, 59, 17, star)
    c.rect(50, 9, 53, 22, star)
    for i in range(4):
        c.set(47 + i, 11 + i, star)
        c.set(56 - i, 11 + i, star)
        c.set(47 + i, 20 - i, star)
        c.set(56 - i, 20 - i, star)
    return c


def eye():
    c = tile(["View"])
    # The white of the eye between two arcs, the iris and the pupil.
    cx, cy = 32, 17
    for x in range(10, 55):
        d = abs(x + 0.5 - cx) / 22.5
        half = round(11 * (1 - d * d))
        if half <= 0:
            continue
        c.rect(x, cy - half, x + 1, cy + half + 1, WHITE)
        c.set(x, cy - half - 1, BLACK)
        c.set(x, cy - half, BLACK)
        c.set(x, cy + half + 1, BLACK)
    c.disc(cx, cy + 0.5, 7, (40, 110, 190))
    c.disc(cx, cy + 0.5, 3.5, BLACK)
    c.disc(cx - 2, cy - 2, 1.2, WHITE)
    return c


def badge(kind):
    c = Canvas(32, 32)
    if kind == "blank":
        c.frame(0, 0, 32, 32, SHADOW, WHITE)
        return c
    if kind == "bad":
        c.frame(0, 0, 32, 32, SHADOW, WHITE)
        red = (220, 20, 20)
        c.disc(16, 16, 14, red)
        c.disc(16, 16, 11, (255, 235, 235))
        c.rect(14, 7, 18, 19, red)
        c.rect(14, 21, 18, 25, red)
        return c
    if kind == "st":
        c.rect(0, 0, 32, 32, (245, 245, 245))
        c.frame(0, 0, 32, 32, (180, 180, 180), DARK)
        # Three strokes of a fuji-like mark above the letters.
        for x in (11, 15, 19):
            c.rect(x, 3, x + 2, 12, (200, 20, 30))
        c.text_centred(16, 15, "ST", BLACK, scale=2)
        return c
    if kind == "zx":
        c.rect(0, 0, 32, 32, (16, 16, 16))
        stripes = [(230, 30, 30), (250, 200, 0), (40, 180, 60), (40, 150, 230)]
        for i, col in enumerate(stripes):
            for y in range(20, 32):
                x = 12 + i * 4 + (31 - y) // 2
                c.rect(x, y, x + 4, y + 1, col)
        c.text_centred(16, 3, "ZX", WHITE, scale=2)
        return c
    if kind == "sam":
        c.rect(0, 0, 32, 32, (30, 40, 120))
        c.frame(0, 0, 32, 32, (100, 120, 220), (10, 10, 50))
        c.text_centred(16, 6, "SAM", WHITE, 1, bold=True)
        for i, col in enumerate([(230, 30, 30), (250, 200, 0), (40, 180, 60)]):
            c.rect(4, 18 + i * 3, 28, 20 + i * 3, col)
        return c
    if kind == "stt":
        c.vgradient(1, 1, 31, 31, FACE_TOP, FACE_BOTTOM)
        c.frame(0, 0, 32, 32, WHITE, DARK)
        # A page with text lines: the report.
        c.rect(8, 14, 24, 30, WHITE)
        c.frame(8, 14, 24, 30, SHADOW, SHADOW)
        for y in (17, 20, 23, 26):
            c.rect(10, y, 22, y + 1, (120, 140, 200))
        c.text_centred(16, 4, "STT", INK, 1, bold=True)
        return c
    raise ValueError(kind)


def icon(size):
    """The application icon: a small floppy with an arrow."""
    transparent = (255, 0, 255)
    c = Canvas(size, size, transparent)
    s = size / 32
    def r(x0, y0, x1, y1, col):
        c.rect(round(x0 * s), round(y0 * s), round(x1 * s), round(y1 * s), col)
    r(2, 2, 30, 30, (40, 70, 150))
    r(9, 2, 23, 11, (196, 200, 206))
    r(18, 3, 21, 10, (60, 60, 70))
    r(6, 15, 26, 30, (250, 250, 244))
    # An arrow across the label: the ferry.
    r(9, 21, 19, 24, (200, 20, 20))
    for i in range(5):
        r(19 + i, 17 + i, 20 + i, 28 - i, (200, 20, 20))
    return c, transparent


def all_bitmaps():
    return {
        1: floppy(False),
        2: floppy(True),
        5: button(100, 24, ["Scan floppy"]),
        6: button(100, 24, ["Scan floppy"], pressed=True),
        7: open_image(False),
        8: open_image(True),
        9: button(88, 20, ["Help"], accent=(40, 150, 60)),
        11: button(100, 24, ["Floppy to image"]),
        12: button(100, 24, ["Floppy to image"], pressed=True),
        13: button(100, 24, ["Image to floppy"]),
        14: button(100, 24, ["Image to floppy"], pressed=True),
        15: button(100, 36, ["QUIT"], scale=2, accent=(190, 30, 30)),
        17: button(100, 24, ["Floppy to STT"], accent=(120, 60, 160)),
        18: button(100, 24, ["Floppy to STT"], pressed=True),
        19: button(100, 24, ["STT to floppy"], accent=(120, 60, 160)),
        20: button(100, 24, ["STT to floppy"], pressed=True),
        21: button(100, 24, ["File transfer"], accent=(40, 150, 60)),
        38: button(100, 20, ["ST < > MSA"]),
        39: button(100, 20, ["ST < > MSA"], pressed=True),
        40: badge("stt"),
        41: badge("st"),
        42: badge("zx"),
        43: badge("bad"),
        44: badge("blank"),
        45: badge("sam"),
        31: dir_up(),
        32: open_dir(),
        33: extract(),
        34: dest_dir(),
        35: exit_door(),
        36: add_files(),
        37: new_folder(),
        46: eye(),
    }


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for number, canvas in all_bitmaps().items():
        with open(os.path.join(OUT_DIR, "bmp%02d.bmp" % number), "wb") as f:
            f.write(bmp_bytes(canvas))
    big, transparent = icon(32)
    small, _ = icon(16)
    with open(ICO_PATH, "wb") as f:
        f.write(ico_bytes([big, small], transparent))


if __name__ == "__main__":
    main()
