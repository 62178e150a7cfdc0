"""A virtual X screen for the viewer's tests: Xvfb with Mesa's software
renderer, its framebuffer kept as an XWD file that the tests read as the
screenshot."""

import os
import pathlib
import select
import shutil
import struct
import subprocess
import time
import zlib

import numpy as np
import pytest

WIDTH, HEIGHT = 1920, 1080


def started_screen(directory):
    """A fixture's body: a screen started in directory for the tests that
    follow, stopped after them; the tests are skipped where none starts."""
    started = VirtualScreen(directory)
    if not started.start():
        pytest.skip("no X server (Xvfb) can be started here")
    yield started
    started.stop()


class VirtualScreen:
    def __init__(self, directory):
        self.directory = pathlib.Path(directory)
        self.process = None
        self.display = None

    def start(self, timeout=10.0):
        """Starts Xvfb; returns False when there is none or it does not come up."""
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            return False
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                [xvfb, "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                 "-fbdir", str(self.directory), "-nolisten", "tcp", "+extension", "GLX"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            number = read_display_number(read_end, timeout)
        finally:
            os.close(read_end)
        if not number:
            self.stop()
            return False
        self.display = ":" + number
        return True

    def environment(self):
        """The environment of a process that draws on this screen."""
        return dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1")

    def screenshot(self):
        """The screen as an array of rows of (red, green, blue) bytes."""
        return read_xwd((self.directory / "Xvfb_screen0").read_bytes())

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


def read_display_number(read_end, timeout):
    """The display number Xvfb writes, read up to its newline: Xvfb writes the
    digits and the newline separately and gives up when the second write
    finds the pipe closed."""
    deadline = time.monotonic() + timeout
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            return ""
        text += chunk
    return text.decode().strip()


def read_xwd(data):
    """Decodes a 24-bit TrueColor XWD image (what Xvfb keeps in -fbdir)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    colours = fields[19]
    assert bits_per_pixel == 32, f"unexpected XWD pixel size {bits_per_pixel}"
    start = header_size + 12 * colours
    rows = np.frombuffer(data, dtype=np.uint8, count=bytes_per_line * height, offset=start)
    pixels = rows.reshape(height, bytes_per_line)[:, : width * 4].reshape(height, width, 4)
    # Least significant byte first: blue, green, red, unused.
    order = [2, 1, 0] if byte_order == 0 else [1, 2, 3]
    return np.ascontiguousarray(pixels[:, :, order])


def write_png(path, image):
    """Writes an RGB array as a PNG file."""
    height, width, _ = image.shape
    raw = b"".join(b"\x00" + image[row].tobytes() for row in range(height))

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    pathlib.Path(path).write_bytes(
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
