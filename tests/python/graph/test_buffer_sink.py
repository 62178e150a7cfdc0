import os
import signal
import threading
import time

import pytest
import talvo

Spike = talvo.simchip.event.Spike


@pytest.fixture
def wired():
    source = talvo.BasicSourceNode_simchip_event_output_event()
    sink = talvo.BufferSinkNode_simchip_event_output_event()
    assert source.add_destination(sink.get_input_channel())
    return source, sink


def test_read_while_a_producer_thread_pushes(wired):
    source, sink = wired

    def produce():
        for batch in range(50):
            source.write([Spike(0, 0, 0, 0, batch * 10 + i) for i in range(10)])
            time.sleep(0.001)

    producer = threading.Thread(target=produce)
    producer.start()
    received = []
    while len(received) < 500:
        received += sink.get_events_blocking(5000)
    producer.join()
    assert [e.timestamp for e in received] == list(range(500))


def test_waits_let_other_threads_run(wired):
    _, sink = wired
    ticks = 0
    stop = threading.Event()

    def tick():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1

    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.monotonic()
    assert sink.get_events_blocking(300) == []
    waited = time.monotonic() - start
    before = ticks
    stop.set()
    ticker.join()
    assert waited >= 0.3
    assert before > 1000  # the ticker ran while the sink waited


def interrupted(call, after):
    """Calls while a timer thread interrupts this process; returns the seconds
    it took to raise. Python's own SIGINT handler is put in place for the call:
    a process started in the background by a shell inherits SIGINT ignored."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        timer = threading.Timer(after, os.kill, (os.getpid(), signal.SIGINT))
        start = time.monotonic()
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            call()
        timer.join()
        return time.monotonic() - start
    finally:
        signal.signal(signal.SIGINT, previous)


def test_interrupt_ends_a_wait_without_time_limit(wired):
    source, sink = wired
    assert interrupted(lambda: sink.get_events_blocking(None), 0.2) < 2
    source.write([Spike(1, 0, 0, 0, 0)])
    assert interrupted(lambda: sink.get_n_events(5, None), 0.1) < 2
    # What was drained before the interrupt stays for the next call.
    assert [e.layer for e in sink.get_events()] == [1]


def test_counts_and_timeouts(wired):
    source, sink = wired
    assert sink.get_events() == []
    assert sink.is_empty() is True
    source.write([Spike(0, 0, 0, 0, t) for t in range(8)])
    assert sink.is_empty() is True  # queued, not yet drained
    assert [e.timestamp for e in sink.get_n_events(5, None)] == [0, 1, 2, 3, 4]
    assert [e.timestamp for e in sink.get_n_events(5, 0)] == [5, 6, 7]
    start = time.monotonic()
    assert sink.get_events_blocking(50) == []
    assert time.monotonic() - start >= 0.05
    with pytest.raises(TypeError):
        sink.get_n_events(-1, None)
    # The longest time-out there is waits for the event.
    threading.Timer(0.05, source.write, ([Spike()],)).start()
    assert len(sink.get_events_blocking(2**31 - 1)) == 1


def test_a_negative_time_out_drains_once_and_returns_at_once(wired):
    source, sink = wired
    start = time.monotonic()
    for _ in range(25):
        assert sink.get_events_blocking(-1) == []
        assert sink.get_n_events(3, -(2**31)) == []
    assert time.monotonic() - start < 0.25, "no call waited its 10 ms step"
    source.write([Spike(0, 0, 0, 0, t) for t in range(4)])
    assert [e.timestamp for e in sink.get_n_events(3, -1)] == [0, 1, 2]
    assert [e.timestamp for e in sink.get_events_blocking(-1)] == [3]


@pytest.mark.parametrize("timeout", [2**31, -(2**31) - 1, 1.5, "1"])
def test_a_time_out_outside_signed_32_bits_or_not_an_integer_is_refused(wired, timeout):
    source, sink = wired
    source.write([Spike()])
    with pytest.raises(TypeError):
        sink.get_events_blocking(timeout)
    with pytest.raises(TypeError):
        sink.get_n_events(1, timeout)
    assert len(sink.get_events()) == 1, "the node was not touched"


def test_get_buf_warns_on_standard_error(wired, capfd):
    source, sink = wired
    source.write([Spike()])
    assert len(sink.get_buf()) == 1
    assert capfd.readouterr().err == (
        "Warning: get_buf is deprecated and will be removed in a future release, use get_events instead.\n")
