"""Screenshots of the private X server, read as colours.

    from shots import Shot
    s = Shot.take(d, wid)                     # one window's contents, frame excluded
    s.pixel(x, y)                             # (r, g, b) at a point of the window
    s.count((255, 255, 0), (x, y, w, h))      # points of that colour (in a rectangle)
    s.save_png(path)                          # for a failure report or the notes

A colour is matched within a small tolerance per channel, since text is smoothed.
"""

import struct
import subprocess
import zlib


class Shot:
    def __init__(self, data):
        h = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = h[0], h[4], h[5]
        byte_order, bits_per_pixel, self.stride = h[7], h[11], h[12]
        ncolors = h[19]
        self.step = bits_per_pixel // 8
        self.little = byte_order == 0
        self.masks = h[14:17]
        self.pixels = data[header_size + 12 * ncolors:]
        # Rows of (r, g, b) decoded once: the screen is read many times.
        self._rows = {}

    @classmethod
    def take(cls, d, wid):
        # The window's own contents: the root's image leaves Qt's windows black on Xvfb.
        return cls(subprocess.run(["xwd", "-id", str(wid), "-silent"], env=d.env, check=True,
                                  capture_output=True).stdout)

    def _row(self, y):
        row = self._rows.get(y)
        if row is None:
            shifts = [((m & -m).bit_length() - 1, m) for m in self.masks]
            base = y * self.stride
            order = "little" if self.little else "big"
            row = []
            for x in range(self.width):
                off = base + x * self.step
                v = int.from_bytes(self.pixels[off:off + self.step], order)
                row.append(tuple(((v & m) >> s) * 255 // (m >> s) for s, m in shifts))
            self._rows[y] = row
        return row

    def pixel(self, x, y):
        return self._row(y)[x]

    def count(self, colour, rect=None, tolerance=24):
        x0, y0, w, h = rect or (0, 0, self.width, self.height)
        x1, y1 = min(x0 + w, self.width), min(y0 + h, self.height)
        x0, y0 = max(x0, 0), max(y0, 0)
        n = 0
        r, g, b = colour
        for y in range(y0, y1):
            for p in self._row(y)[x0:x1]:
                if abs(p[0] - r) <= tolerance and abs(p[1] - g) <= tolerance \
                        and abs(p[2] - b) <= tolerance:
                    n += 1
        return n

    def save_png(self, path, rect=None):
        x0, y0, w, h = rect or (0, 0, self.width, self.height)
        raw = bytearray()
        for y in range(y0, y0 + h):
            raw.append(0)
            for p in self._row(y)[x0:x0 + w]:
                raw.extend(p)

        def chunk(kind, body):
            c = kind + body
            return struct.pack(">I", len(body)) + c + struct.pack(">I", zlib.crc32(c))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
            f.write(chunk(b"IEND", b""))
