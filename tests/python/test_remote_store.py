import threading
import time

import pytest

import talvo
from conftest import open_remote_store, run_python, wait_until


@pytest.fixture
def store(hub, request):
    """The hub's store opened as a submodule of talvo by a fresh local node."""
    talvo.setup_local_node(hub.pull, hub.publish, 2)
    name = "hub_" + request.node.name
    yield open_remote_store(hub.node_id, name)
    if hasattr(talvo, name):
        delattr(talvo, name)  # a replaced node no longer knows the submodule


def test_store_elements_become_proxies(store):
    box = store.box
    assert type(box).__name__ == "__Remote__ruvex::BoxedPtr__"
    assert type(box).__ruvex_proxy_object__ is True
    assert type(store.other) is type(box)
    reference = box.get_store_reference()
    assert (reference.store_id, reference.obj_id) == (1, 0)
    assert store.other.get_store_reference().obj_id == 1
    assert box.type == "int *"
    assert box.is_valid() is True
    assert store.other.is_valid() is False
    assert store.is_open() is True


def test_remote_properties_are_read_and_written(store):
    store.other.pid = 4660
    assert store.other.pid == 4660
    with pytest.raises(TypeError):
        store.other.pid = "not a number"


def test_content_updates_follow_the_remote_store(store, hub):
    hub.command("insert third")
    assert wait_until(lambda: hasattr(store, "third"))
    assert store.third.get_store_reference().obj_id == 2
    hub.command("erase 2")
    assert wait_until(lambda: not hasattr(store, "third"))


# The main thread runs no bytecode while it blocks in these; the worker gives
# up well before the main thread wakes again.
@pytest.mark.parametrize("block", [
    lambda worker: worker.join(),
    lambda worker: threading.Event().wait(2.5),
    lambda worker: time.sleep(2.5),
], ids=["join", "event-wait", "sleep"])
def test_a_worker_thread_sees_updates_while_the_main_thread_blocks(store, hub, block):
    seen = {}

    def watch():
        hub.command("insert fourth")
        seen["inserted"] = wait_until(lambda: hasattr(store, "fourth"), timeout=1.0)
        hub.command("erase 2")
        seen["erased"] = wait_until(lambda: not hasattr(store, "fourth"), timeout=1.0)

    worker = threading.Thread(target=watch)
    worker.start()
    block(worker)
    worker.join()
    assert seen == {"inserted": True, "erased": True}


@pytest.mark.parametrize("ending", ["", "talvo.setup_local_node(PULL, PUBLISH, 6)\n"],
                         ids=["exit", "replace-then-exit"])
def test_the_interpreter_ends_cleanly_while_updates_arrive(hub, ending):
    code = (f"import threading, talvo\nPULL, PUBLISH = {hub.pull!r}, {hub.publish!r}\n"
            "talvo.setup_local_node(PULL, PUBLISH, 5)\n"
            f"talvo.open_remote_node({hub.node_id}, 'mirror')\n"
            "print(sorted(n for n in dir(talvo.mirror) if not n.startswith('_')))\n" + ending)
    hub.command("churn 1500")
    assert "'box'" in run_python(code).splitlines()[1]


def test_the_interpreter_ends_after_opening_through_swapped_endpoints(hub):
    # The local node's push socket then faces the hub's publishing socket,
    # which takes nothing: its sends wait until the node is closed at exit.
    code = (f"import talvo\ntalvo.setup_local_node({hub.publish!r}, {hub.pull!r}, 5)\n"
            "try:\n"
            f"    talvo.open_remote_node({hub.node_id}, 'mirror')\n"
            "except RuntimeError as error:\n"
            "    print(error)\n")
    assert run_python(code).splitlines()[1:] == [f"Store with ID: {hub.node_id} timed out on content request"]


def test_is_open_turns_false_when_the_hub_closes(store, hub):
    assert store.is_open()
    hub.stop()
    assert wait_until(lambda: not store.is_open())
    assert hasattr(store, "box"), "the proxies stay"


def test_method_call_releases_the_interpreter_lock(store, hub):
    hub.command("hold 500")
    result = {}
    caller = threading.Thread(target=lambda: result.setdefault("valid", store.box.is_valid()))
    caller.start()
    ticks = 0
    while caller.is_alive():
        ticks += 1
        time.sleep(0.001)
    assert result["valid"] is True
    assert ticks > 50, "this thread ran while the other waited for the remote answer"


def test_open_and_close_refuse_bad_requests(store, hub):
    name = store.__name__.split(".")[-1]
    cases = [
        (lambda: talvo.open_remote_node(2, "own"), "Trying to load local store as remote!"),
        (lambda: talvo.open_remote_node(hub.node_id, "ruvex"), "Trying to use an already taken remote store name!"),
        (lambda: talvo.open_remote_node(hub.node_id, "again"), "Remote store id = 1 already bound!"),
        (lambda: talvo.open_remote_node(77, "nobody"), "Store with ID: 77 timed out on content request"),
        (lambda: talvo.close_remote_node("absent"), "Specified name doesen't exists!"),
        (lambda: talvo.close_remote_node("ruvex"), "Specified submodule is not a remote store proxy!"),
    ]
    for call, text in cases:
        with pytest.raises(RuntimeError) as error:
            call()
        assert str(error.value) == text
    assert not hasattr(talvo, "nobody")
    for bad in (lambda: talvo.open_remote_node(-1, "x"), lambda: talvo.open_remote_node(1.5, "x"),
                lambda: talvo.close_remote_node(None), lambda: talvo.setup_local_node(sender_endpoint="x")):
        with pytest.raises(TypeError):
            bad()
    talvo.close_remote_node(name)
    assert not hasattr(talvo, name)


def test_reopening_under_the_same_name_reuses_the_module(store, hub):
    name = store.__name__.split(".")[-1]
    store.left_over = 5
    talvo.close_remote_node(name)
    talvo.open_remote_node(hub.node_id, name)
    assert getattr(talvo, name).left_over == 5
    assert getattr(talvo, name).box.is_valid()


def test_refused_endpoint_keeps_the_old_node(store):
    with pytest.raises(RuntimeError):
        talvo.setup_local_node("not an endpoint", "neither", 3)
    assert store.box.is_valid(), "the old node still serves"


def test_proxies_of_a_replaced_node_raise_a_clear_error(store, hub):
    box = store.box
    talvo.setup_local_node(hub.pull, hub.publish, 4)
    with pytest.raises(RuntimeError, match="no longer exists"):
        box.is_valid()
    with pytest.raises(RuntimeError, match="no longer exists"):
        box.pid


def test_a_proxy_whose_element_was_closed_says_to_open_it_again(store, hub):
    hub.command("insert third")
    assert wait_until(lambda: hasattr(store, "third"))
    old = store.third
    assert old.get_store_reference().obj_id == 2
    hub.command("erase 2")
    assert wait_until(lambda: not hasattr(store, "third"))
    text = ("Object id 2 is not held by store 1: the element is no longer in the hub's store. Open it again and use "
            "the fresh proxy that opening gives.")
    with pytest.raises(RuntimeError) as error:
        old.is_valid()
    assert str(error.value) == text
    # Opened again, the element has a new id: only its new proxy reaches it.
    hub.command("insert third")
    assert wait_until(lambda: hasattr(store, "third"))
    assert store.third.get_store_reference().obj_id == 3
    assert store.third.is_valid() is True
    with pytest.raises(RuntimeError) as error:
        old.is_valid()
    assert str(error.value) == text
