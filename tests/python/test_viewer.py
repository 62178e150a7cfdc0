"""The viewer (talvogui.runVisualizer) on a virtual X screen with Mesa's
software renderer: a talvo client wires its receiver, splitter and plots, a
pyzmq publisher streams events, and the screenshot shows what was drawn.
Skipped where no X server can be started."""

import contextlib
import json
import os
import signal
import struct
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import talvo
from conftest import ROOT, free_endpoint, on_free_endpoints, wait_until
from viewer_screen import VirtualScreen, started_screen, write_png

zmq = pytest.importorskip("zmq")

VIEWER_NODE = 3
GREY = (128, 128, 128)
PLOT_BACKGROUND = (20, 20, 40)
TITLE_BAR_ACTIVE = (41, 74, 122)
PLOT_WIDTH, PLOT_HEIGHT = 200, 100
LIT = (255, 220, 60)  # a cell just hit; it fades towards the plot background


def event_batch(cells):
    """Raw 40-byte records: kind, row, column, layer (u64), timestamp, polarity (u32)."""
    return b"".join(struct.pack("<QQQQII", 0, row, column, 0, 7, 1) for row, column in cells)


class Viewer:
    def __init__(self, screen):
        self.hub = on_free_endpoints(self._start_hub)
        self.process = subprocess.Popen(
            [sys.executable, "-c",
             f"import sys, talvogui; sys.exit(talvogui.runVisualizer({self.pull!r}, {self.publish!r}))"],
            env=screen.environment())
        talvo.setup_local_node(self.pull, self.publish, 2)
        self.store = self._open_store()

    def _start_hub(self, publish, pull):
        hub = talvo.TalvoNode(publish, pull, 1)
        self.publish, self.pull = publish, pull
        return hub

    def _open_store(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                talvo.open_remote_node(VIEWER_NODE, "viewer")
                return talvo.viewer
            except RuntimeError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        if hasattr(talvo, "viewer"):
            delattr(talvo, "viewer")


@pytest.fixture(scope="module")
def screen(tmp_path_factory):
    yield from started_screen(tmp_path_factory.mktemp("screen"))


@pytest.fixture(scope="module")
def viewer(screen):
    started = Viewer(screen)
    yield started
    started.stop()


@pytest.fixture
def publisher():
    """A pyzmq PUB socket sending event batches as the streaming node does."""
    context = zmq.Context()
    socket = context.socket(zmq.PUB)
    socket.setsockopt(zmq.LINGER, 0)
    endpoint = free_endpoint()
    socket.bind(endpoint)
    yield endpoint, socket
    socket.close()
    context.term()


def lit_pixels(image, box):
    left, right, top, bottom = box
    plot = image[top:bottom + 1, left:right + 1].astype(int)
    return np.abs(plot - PLOT_BACKGROUND).sum(axis=2) > 60


def plot_area(image):
    ys, xs = np.nonzero(np.all(image == PLOT_BACKGROUND, axis=2))
    assert xs.size > 0, "no plot is drawn"
    return xs.min(), xs.max(), ys.min(), ys.max()


def rightmost_glyph(mask):
    """The pixels of the last character drawn in a white-on-colour text line."""
    columns = np.nonzero(mask.any(axis=0))[0]
    gaps = np.nonzero(np.diff(columns) > 1)[0]
    start = columns[gaps[-1] + 1] if gaps.size else columns[0]
    glyph = mask[:, start:columns[-1] + 1]
    return glyph[glyph.any(axis=1)]


def test_a_virtual_screen_stays_up_after_telling_its_display(tmp_path):
    # Xvfb ends itself when it cannot finish writing its display number.
    for attempt in range(3):
        started = VirtualScreen(tmp_path / str(attempt))
        (tmp_path / str(attempt)).mkdir()
        if not started.start():
            pytest.skip("no X server (Xvfb) can be started here")
        try:
            time.sleep(0.3)
            assert started.process.poll() is None
        finally:
            started.stop()


def test_a_fresh_viewer_serves_its_three_elements(viewer):
    store = viewer.store
    assert type(store.receiver).__name__ == "__Remote__ZMQReceivingNode_ostrel::Event__"
    assert type(store.plots).__name__ == "__Remote__graph::nodes::PlotComposerNode__"
    assert type(store.splitter).__name__ == "__Remote__SplittingNode_ostrel::Event__"
    assert store.plots.report() == []
    assert store.plots.remove_plot(41) is False
    empty = json.loads(store.plots.get_plot_input(41).to_json())["value0"]
    assert empty == {"address": 0, "pid": 0, "type": ""}
    assert store.splitter.add_destination("no_such_predicate", store.splitter.get_input_channel()) is False


def test_plots_are_added_and_removed_with_ids_never_reused(viewer):
    plots = viewer.store.plots
    first = plots.add_activity_plot(16, 16, "first")
    second = plots.add_activity_plot(16, 16, "second")
    assert second == first + 1
    # The store's observers learn of new plots asynchronously.
    assert wait_until(lambda: hasattr(talvo.viewer, f"plot_{second}"))
    assert plots.report()[-2:] == [(first, "first", "Activity Map"), (second, "second", "Activity Map")]
    getattr(talvo.viewer, f"plot_{second}").flip_x_axis()
    getattr(talvo.viewer, f"plot_{second}").flip_y_axis()
    assert plots.remove_plot(first) is True
    assert plots.remove_plot(second) is True
    assert plots.report() == []
    assert wait_until(lambda: not hasattr(talvo.viewer, f"plot_{second}"))
    assert plots.add_activity_plot(16, 16, "third") == second + 1
    assert plots.remove_plot(second + 1) is True


def test_a_plot_size_the_widget_refuses_is_an_error_and_the_viewer_goes_on(viewer):
    with pytest.raises(RuntimeError, match="out of range"):
        viewer.store.plots.add_activity_plot(0, 16, "empty")
    assert viewer.store.plots.report() == []
    assert viewer.process.poll() is None


def test_streamed_events_light_the_plot_where_the_predicate_lets_them_through(viewer, publisher, screen, tmp_path):
    store = viewer.store
    endpoint, socket = publisher
    store.receiver.set_receiver_endpoint(endpoint)
    plot = store.plots.add_activity_plot(PLOT_WIDTH, PLOT_HEIGHT, "T")
    assert store.receiver.add_destination(store.splitter.get_input_channel()) is True
    assert store.splitter.add_destination("col_lower_100", store.plots.get_plot_input(plot)) is True

    # Columns on both sides of 100 (and 100 itself): only those below pass.
    body = event_batch((row, column) for row in range(10, PLOT_HEIGHT, 10) for column in range(0, PLOT_WIDTH, 5))
    streaming = threading.Event()

    def stream():
        while not streaming.is_set():
            socket.send_multipart([struct.pack("<Q", 0), body])
            time.sleep(0.02)

    sender = threading.Thread(target=stream)
    sender.start()
    try:
        deadline = time.monotonic() + 20
        while True:
            image = screen.screenshot()
            if np.all(image == PLOT_BACKGROUND, axis=2).any() and lit_pixels(image, plot_area(image)).any():
                break
            assert time.monotonic() < deadline, "no event was drawn"
            time.sleep(0.1)
    finally:
        streaming.set()
        sender.join()
    # TALVO_VIEWER_SCREENSHOT names where to keep the picture.
    write_png(os.environ.get("TALVO_VIEWER_SCREENSHOT", tmp_path / "viewer.png"), image[:480, :720].copy())

    assert tuple(image[-10, -10]) == GREY and tuple(image[10, 10]) == GREY
    left, right, top, bottom = plot_area(image)
    ys, xs = np.nonzero(lit_pixels(image, (left, right, top, bottom)))
    columns = xs * PLOT_WIDTH // (right - left + 1)
    rows = ys * PLOT_HEIGHT // (bottom - top + 1)
    assert columns.max() < 100
    assert columns.min() == 0
    assert set(np.unique(rows)) <= set(range(10, PLOT_HEIGHT, 10))

    # The title bar above the plot reads "T": a bar over a one-pixel stem.
    title_bar = image[max(0, top - 30):top, left - 10:right]
    assert np.all(title_bar == TITLE_BAR_ACTIVE, axis=2).any()
    glyph = rightmost_glyph(np.all(title_bar > 200, axis=2))
    assert glyph[0].sum() >= 5
    assert all(row.sum() == 1 for row in glyph[1:])
    assert len(glyph) >= 5


def background_runs(image):
    """(first, last) column of each stretch of columns that show plot background."""
    columns = np.nonzero(np.all(image == PLOT_BACKGROUND, axis=2).any(axis=0))[0]
    if columns.size == 0:
        return []
    breaks = np.nonzero(np.diff(columns) > 1)[0]
    starts = np.concatenate(([columns[0]], columns[breaks + 1]))
    ends = np.concatenate((columns[breaks], [columns[-1]]))
    return list(zip(starts.tolist(), ends.tolist()))


def test_plots_open_side_by_side_so_that_each_is_seen_whole(viewer, screen):
    plots = viewer.store.plots
    for plot_id, _, _ in plots.report():
        plots.remove_plot(plot_id)
    # 40 cells drawn three pixels wide each: 120 columns per plot.
    added = [plots.add_activity_plot(40, 20, "left"), plots.add_activity_plot(40, 20, "right")]
    try:
        assert wait_until(lambda: len(background_runs(screen.screenshot())) == 2, timeout=20)
        image = screen.screenshot()
        (left_first, left_last), (right_first, right_last) = background_runs(image)
        assert left_last - left_first + 1 == 120
        assert right_last - right_first + 1 == 120
        rows = [np.nonzero(np.all(image[:, first:last + 1] == PLOT_BACKGROUND, axis=2).any(axis=1))[0]
                for first, last in background_runs(image)]
        assert rows[0].min() == rows[1].min() and rows[0].size == rows[1].size == 60
    finally:
        for plot_id in added:
            plots.remove_plot(plot_id)


@pytest.fixture
def own_screen(tmp_path):
    yield from started_screen(tmp_path)


def plot_boxes(image):
    """(left, right, top, bottom) of each plot, left to right: the pixels in
    the plots' shades, from the background to a cell just hit."""
    pixel = image.astype(int)
    shade = (pixel[:, :, 0] - PLOT_BACKGROUND[0]) / (LIT[0] - PLOT_BACKGROUND[0])
    expected = np.stack([np.rint(dark + shade * (lit - dark)) for dark, lit in zip(PLOT_BACKGROUND, LIT)], axis=2)
    mask = (shade >= 0) & (shade <= 1) & (np.abs(pixel - expected) <= 2).all(axis=2)
    boxes = []
    for first, last in runs_of(np.nonzero(mask.sum(axis=0) > 100)[0]):
        rows = np.nonzero(mask[:, first:last + 1].any(axis=1))[0]
        boxes.append((first, last, rows.min(), rows.max()))
    return boxes


def runs_of(indices):
    """(first, last) of each stretch of consecutive indices."""
    if indices.size == 0:
        return []
    breaks = np.nonzero(np.diff(indices) > 1)[0]
    return list(zip(np.concatenate(([indices[0]], indices[breaks + 1])).tolist(),
                    np.concatenate((indices[breaks], [indices[-1]])).tolist()))


def cell_shades(image, box):
    """Per column of a plot's cells (three pixels each), how far it has gone
    from the background towards a cell just hit: 1 just hit, 0 dark."""
    left, right, top, bottom = box
    red = image[top:bottom + 1, left + 1:right + 1:3, 0].astype(float)
    return (red.max(axis=0) - PLOT_BACKGROUND[0]) / (LIT[0] - PLOT_BACKGROUND[0])


def leading_edge(shades):
    """The column the bar has just hit: the one past which the shade drops most."""
    return int((shades - np.roll(shades, -1)).argmax())


def run_viewer_demo(screen, until, log, attempts=3):
    """Runs examples/viewer_demo.py on the screen until `until(image)` gives
    something, then ends it with Ctrl-C (SIGINT to its process group, as a
    terminal sends it) and returns what `until` gave. The demo binds the
    free ports it is given, which another program's connection may take
    before it binds them: a demo that stops because an address is in use is
    started again on others."""
    for attempt in range(attempts):
        endpoints = [free_endpoint() for _ in range(3)]
        with open(log, "w") as errors:
            demo = subprocess.Popen([sys.executable, str(ROOT / "examples" / "viewer_demo.py"), *endpoints],
                                    cwd=ROOT, env=screen.environment(), stderr=errors, start_new_session=True)
        found = None
        try:
            deadline = time.monotonic() + 60
            while demo.poll() is None and (found := until(screen.screenshot())) is None:
                assert time.monotonic() < deadline, ("no screenshot of the demo showed what the test waits for: "
                                                     + log.read_text())
                time.sleep(0.1)
        finally:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(demo.pid, signal.SIGINT)
            try:
                status = demo.wait(timeout=30)
            finally:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(demo.pid, signal.SIGKILL)  # whatever of the demo is left
        if found is not None:
            assert status == 0, log.read_text()
            return found
        assert "Address already in use" in log.read_text(), log.read_text()
    raise AssertionError(f"the demo's ports were taken over {attempts} starts")


@pytest.mark.timeout(300)
def test_the_viewer_demo_shows_a_bar_whose_trail_fades_in_two_plots(own_screen, tmp_path):
    def drawn(image):
        """The screen and the two plots, once the bar runs round again: in the
        left part of the plot of all events, its trail reaching back past the
        plot's right edge, and the bar's column lit in every row. A screenshot
        taken while the viewer draws holds part of a frame, the column lit in
        some rows only; the next screenshot is looked at then."""
        boxes = plot_boxes(image)
        if len(boxes) != 2:
            return None
        shades = cell_shades(image, boxes[1])
        bar = leading_edge(shades)
        if (shades > 0).sum() < 60 or bar >= 50:
            return None
        return (image, boxes) if lit_pixels(image, boxes[1])[:, bar * 3 + 1].all() else None

    found = run_viewer_demo(own_screen, drawn, tmp_path / "demo.log")
    image, (below_100, everything) = found
    # TALVO_VIEWER_DEMO_SCREENSHOT names where to keep the picture
    # (docs/viewer_demo.png is one): both plots with their title bars.
    write_png(os.environ.get("TALVO_VIEWER_DEMO_SCREENSHOT", tmp_path / "viewer_demo.png"),
              image[below_100[2] - 40:everything[3] + 20, below_100[0] - 20:everything[1] + 20].copy())

    # Two plots of 128 by 128 cells, three pixels each, side by side.
    for first, last, top, bottom in (below_100, everything):
        assert (last - first + 1, bottom - top + 1) == (384, 384)
    assert below_100[2] == everything[2] and below_100[1] < everything[0]
    # The bar's column, just hit, is the brightest (and fills every row, as
    # drawn() waited for); the columns it passed before are the darker the
    # longer ago it passed them, the one it reaches next the darkest.
    shades = cell_shades(image, everything)
    bar = leading_edge(shades)
    assert shades[bar] > 0.9
    trail = np.roll(shades[::-1], bar + 1)  # from the bar backwards, round the plot
    assert trail[0] == shades[bar] and trail[-1] == shades[(bar + 1) % 128]
    assert (trail[1:] <= trail[:-1] + 0.02).all()
    assert trail[-1] < trail[0] - 0.5
    # The first plot takes the columns below 100 only.
    passed = cell_shades(image, below_100)
    assert (passed[100:] == 0).all() and passed[:100].max() > 0.5


@pytest.mark.parametrize("count", [1, 2, 4])
def test_the_viewer_demo_refuses_any_other_number_of_endpoints_than_three_before_it_starts(count):
    # -X importtime lists every module the demo imports: one that never
    # imports talvo or zmq has started no hub, viewer or socket.
    demo = subprocess.run([sys.executable, "-X", "importtime", str(ROOT / "examples" / "viewer_demo.py"),
                           *(free_endpoint() for _ in range(count))],
                          cwd=ROOT, capture_output=True, text=True, timeout=30)
    lines = demo.stderr.splitlines()
    imported = {line.split("|")[-1].strip() for line in lines if line.startswith("import time:")}
    said = [line for line in lines if not line.startswith("import time:")]
    assert demo.returncode == 2 and demo.stdout == ""
    assert said == ["usage: viewer_demo.py [PULL PUBLISH STREAM]",
                    f"viewer_demo.py: error: give three endpoints or none, not {count}"]
    assert "argparse" in imported and not imported & {"talvo", "zmq"}


def test_sigterm_ends_the_viewer_with_status_zero(viewer):
    viewer.process.send_signal(signal.SIGTERM)
    assert viewer.process.wait(timeout=20) == 0


@pytest.mark.timeout(60)
def test_the_viewer_demo_ends_at_once_with_the_reason_when_its_viewer_ends_before_its_store_answers():
    # With no display the viewer cannot open its window and ends: the demo
    # must not go on asking its store for the hundred seconds of its tries.
    environment = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    demo = subprocess.run([sys.executable, str(ROOT / "examples" / "viewer_demo.py"),
                           *(free_endpoint() for _ in range(3))],
                          cwd=ROOT, env=environment, capture_output=True, text=True, timeout=45)
    assert demo.returncode == 1, demo.stderr
    lines = demo.stderr.splitlines()
    assert "The DISPLAY environment variable is missing" in demo.stderr
    assert lines[-1] == "viewer_demo: the viewer ended with status 1 before its store answered", demo.stderr
