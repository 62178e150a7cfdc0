#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

The seeds are the worked byte examples of the wire, JSON and tensor forms,
written out here with struct (not with the project's encoders) so that a seed
does not inherit a mistake of the code it exercises. Run it again after
changing an example; the files are committed. Inputs named found_* are
findings of earlier fuzzing, kept so that every run replays them.
"""

import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent

CONNECT, SET, CALL, RESPONSE, REPORT, INTERNAL, GET, CONTENT_UPDATE, ERROR = 0, 1, 2, 3, 6, 7, 8, 9, 11
# Method positions of the served test types.
ADD, RESET, IS_EMPTY, FAIL, GET_CHILD, CHILD_AT, GET_HISTORY, TOTAL, CLEAR_GIVEN, SPAWN, DROP, GET_SETTINGS = range(12)
DESCRIBE = 13
GET_GRANDCHILD, BUMP = 0, 1
HELLO, SAMPLES, CONST_SAMPLES, SELF = 0, 1, 2, 3
WHOLE = 0xFFFFFFFFFFFFFFFF


def u8(v): return struct.pack("<B", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def u64(v): return struct.pack("<Q", v)
def f64(v): return struct.pack("<d", v)
def text(s): return u64(len(s)) + s.encode()
def blob(b): return u64(len(b)) + b
def doubles(vs): return u64(len(vs)) + b"".join(f64(v) for v in vs)
def uuid(n): return "00000000-0000-0000-%04x-%012x" % (n >> 48, n & 0xFFFFFFFFFFFF)
def header(dispatcher, store, obj, command, index): return u64(dispatcher) + u64(store) + u64(obj) + u32(command) + u64(index)
def trailer(node, n): return u64(node) + text(uuid(n))
def description(store, obj, type_name, name, status): return u64(store) + u64(obj) + text(type_name) + text(name) + i32(status)


def message_decode():
    h = header(1, 1, 0, CALL, ADD)
    return {
        "set_empty": i32(0) + header(0, WHOLE, WHOLE, SET, 0) + blob(b""),
        "connect_empty": i32(1) + header(0, WHOLE, WHOLE, CONNECT, 0) + blob(b""),
        "response_empty": i32(3) + u64(0) + u32(RESPONSE) + blob(b""),
        "call_add": i32(2) + h + blob(u32(5) + u32(6) + trailer(2, 777)),
        "call_chain": i32(2) + header(1, 1, 0, INTERNAL, CHILD_AT)
        + blob(u8(2) + header(1, 1, 0, INTERNAL, GET_GRANDCHILD) + header(0, 1, 0, CALL, HELLO) + text("there")),
        "response_total": i32(3) + u64(2) + u32(RESPONSE) + blob(text(uuid(5)) + u64(11)),
        "error_answer": i32(3) + u64(2) + u32(ERROR) + blob(text(uuid(7)) + text("boom")),
        "bad_index": i32(4) + b"\xff",
    }


def response_split():
    counter = description(1, 0, "testtypes::Counter", "counter", 2)
    return {
        "total": text(uuid(5)) + u64(11),
        "content_report": text(uuid(0)) + u64(1) + counter,
        "content_update": text("") + u64(1) + description(1, 1, "testtypes::Counter", "extra", 0),
        "two_listed": text(uuid(3)) + u64(2) + counter + description(7, 5, "device::DeviceController", "DeviceController", 2),
        "store_closed": text("") + u64(1),
        "request_with_trailer": u32(1) + u32(2) + trailer(2, 0),
        "short_uuid": u64(36) + b"short",
    }


def server_dispatch():
    c = lambda command, index, store=1: header(0, store, 0, command, index)
    return {
        "add": c(CALL, ADD) + u32(1) + u32(2) + trailer(2, 0),
        "reset": c(CALL, RESET) + trailer(2, 1),
        "fail": c(CALL, FAIL) + text("boom") + trailer(2, 2),
        "child_at": c(CALL, CHILD_AT) + u8(9) + trailer(2, 3),
        "clear_given": c(CALL, CLEAR_GIVEN) + doubles([1.0, 2.0, 3.0]) + trailer(2, 4),
        "spawn": c(CALL, SPAWN) + text("extra") + trailer(2, 5),
        "drop_self": c(CALL, DROP) + u64(0) + trailer(2, 6),
        "describe": c(CALL, DESCRIBE) + text("x") + trailer(2, 7),
        "chain_hello": c(INTERNAL, CHILD_AT) + u8(2) + header(1, 1, 0, INTERNAL, GET_GRANDCHILD)
        + header(0, 1, 0, CALL, HELLO) + text("there") + trailer(2, 8),
        "chain_bump": c(INTERNAL, GET_CHILD) + header(0, 1, 0, CALL, BUMP) + i32(4) + trailer(2, 9),
        "get_history": c(INTERNAL, GET_HISTORY) + header(0, 1, 0, GET, WHOLE) + trailer(2, 10),
        "set_history": c(INTERNAL, GET_HISTORY) + header(0, 1, 0, SET, WHOLE) + doubles([0.5, 0.25]),
        "get_gain": c(INTERNAL, GET_SETTINGS) + header(0, 1, 0, GET, 0) + trailer(2, 11),
        "set_label": c(INTERNAL, GET_SETTINGS) + header(0, 1, 0, SET, 1) + text("new"),
        "set_settings": c(INTERNAL, GET_SETTINGS) + header(0, 1, 0, SET, WHOLE) + i32(3) + text("all") + doubles([2.0]),
        "samples_deep": c(INTERNAL, GET_CHILD) + header(0, 1, 0, INTERNAL, GET_GRANDCHILD)
        + header(0, 1, 0, INTERNAL, SELF) + header(0, 1, 0, INTERNAL, SAMPLES) + header(0, 1, 0, GET, WHOLE) + trailer(2, 12),
        "index_out_of_range": c(CALL, 40) + trailer(2, 13),
        "no_such_object": header(0, 1, 9, CALL, ADD) + trailer(2, 14),
    }


def json_state():
    s = lambda selector, value: bytes([selector]) + json.dumps({"value0": value}).encode()
    return {
        "settings": s(0, {"gain": 3, "label": "abc", "weights": [1.5, -2.0]}),
        "settings_out_of_range": s(0, {"gain": 4294967296, "label": "x", "weights": []}),
        "array2_int8": s(1, {"dimensions": [2, 3], "offsets": [3, 1], "values": [1, -2, 3, -4, 5, -6]}),
        "array2_int8_empty": s(1, {"dimensions": [0, 0], "offsets": [0, 0], "values": []}),
        "array3_int16": s(2, {"dimensions": [1, 2, 2], "offsets": [4, 2, 1], "values": [300, -300, 0, 32767]}),
        "array4_bool": s(3, {"dimensions": [1, 1, 1, 2], "offsets": [2, 2, 2, 1], "values": [True, False]}),
        "vec2_uint8": s(4, {"x": 255, "y": 0}),
        "vec2_int": s(5, {"x": -1, "y": 7}),
        "vec2_bool": s(6, {"x": False, "y": True}),
        "vec2_uint": s(7, {"x": 4294967295, "y": 2}),
        "truncated": bytes([0]) + b'{"value0": {"gain": 3, "lab',
    }


def tensor_read():
    def array(selector, dims, values, pack):
        strides, stride = [], 1
        for d in reversed(dims):
            strides.insert(0, stride)
            stride *= d
        return (bytes([selector]) + b"".join(u64(d) for d in dims) + b"".join(u64(s) for s in strides)
                + u64(len(values)) + b"".join(pack(v) for v in values))
    int8 = lambda v: struct.pack("<b", v)
    int16 = lambda v: struct.pack("<h", v)
    boolean = lambda v: u8(1 if v else 0)
    return {
        "array2_int8": array(0, [2, 3], [1, -2, 3, -4, 5, -6], int8),
        "array4_int8": array(1, [1, 2, 1, 2], [7, 8, 9, 10], int8),
        "array4_bool": array(2, [1, 1, 2, 1], [True, False], boolean),
        "array1_int16": array(3, [3], [1, -1, 32767], int16),
        "array1_bool": array(4, [2], [False, True], boolean),
        "array3_int16": array(5, [2, 1, 2], [1, 2, 3, 4], int16),
        "array3_bool": array(6, [1, 1, 1], [True], boolean),
        "array_default": bytes([0]) + u64(0) * 4 + u64(0),
        "vec2_uint": bytes([7]) + u32(4000000000) + u32(1),
        "vec2_int": bytes([8]) + i32(-1) + i32(7),
        "vec2_uint8": bytes([9]) + u8(200) + u8(3),
        "vec2_bool": bytes([10]) + u8(1) + u8(0),
        "nested2_int8": bytes([11]) + u64(2) + u64(2) + int8(1) + int8(2) + u64(2) + int8(3) + int8(4),
        "nested2_ragged": bytes([11]) + u64(2) + u64(2) + int8(1) + int8(2) + u64(1) + int8(3),
        "nested3_int16": bytes([12]) + u64(1) + u64(2) + u64(1) + int16(5) + u64(1) + int16(6),
        "nested4_bool": bytes([13]) + u64(1) + u64(1) + u64(1) + u64(2) + u8(1) + u8(0),
    }


def tarsk2b_words():
    def words3(ws): return u8(1) + b"".join(struct.pack("<I", w)[:3] for w in ws)
    def words8(ws): return u8(2) + b"".join(u64(w) for w in ws)
    return {
        "entries_spike_and_sensor": u8(0) + u64(0x0000006400C051C9) + u64(0x0000000702804A1E),
        "entries_readback": u8(0) + u64(0x03E1ABCD) + u64(0x03E001AB) + u64(0x03E00001),
        "entries_half_entry": u8(0) + u64(0x0347FFFE) + struct.pack("<I", 0x03C00BFD),
        "words_router": words3([0x40300, 0x20805, 0xE5800, 0x184, 0xE4000]),
        "words_router_pointer_change": words3([0x40300, 0x20001, 0xE4800, 0x1, 0xE4000, 0x20002, 0xE5800, 0x1, 0xE4000]),
        "words_sensor_event": words3([0x40300, 0x23400, 0xE5800, 0x10A14, 0xE4000]),
        "words_pixels": words3([0x40380, 0x286, 0xE5800, 0x4286, 0xE4000]),
        "words_memory": words3([0x400C0, 0x31234, 0x1FFFE, 0x40288, 0x30103, 0xBEEF]),
        "words_sync": words8([0xC0063, 0x800AB, 0xD54D0, 0xA0100, 0xD50D0, 0xA0100, 0x801FF, 0xE6000]),
    }


def tarsk2_words():
    def words3(ws): return u8(1) + b"".join(struct.pack("<I", w)[:3] for w in ws)
    def words8(ws): return u8(2) + b"".join(u64(w) for w in ws)
    return {
        "entries_spike_and_sensor": u8(0) + u64(0x0000006400C051C9) + u64(0x0000000902BFFFFF),
        "entries_readback": u8(0) + u64(0x03E1ABCD) + u64(0x03E001AB) + u64(0x03E00001),
        "entries_half_entry": u8(0) + u64(0x0347FFFE) + struct.pack("<I", 0x03C00BFD),
        "words_router": words3([0x40300, 0x20402, 0x184, 0x286, 0xFF000, 0x388, 0xFC000]),
        "words_router_pointer_change": words3([0x40300, 0x20402, 0x184, 0x20403, 0xFF000, 0x286, 0xFC000]),
        "words_sensor_event": words3([0x40300, 0x23400, 0xFF000, 0x10A14, 0xFC000]),
        "words_pixels": words3([0x40380, 0x286, 0xFF000, 0x4286, 0xFC000]),
        "words_memory": words3([0x400C0, 0x31234, 0x1FFFE, 0x40288, 0x30103, 0x3]),
        "words_sync": words8([0xC0063, 0x800AB, 0xC8000, 0xD54D0, 0xA0100, 0xC8000, 0xD50D0, 0xA0100, 0x801FF, 0xC8000]),
    }


def tarsk2b_wire_form():
    configuration, input_batch, output_batch = u8(0), u8(1), u8(2)
    empty_tensors = u64(0) * 9 + u64(0) * 9 + u64(0) * 3 + u64(0) * 3 + u64(0) * 7 + u64(0) * 7
    plain_layer = bytes(30) + empty_tensors
    i16 = lambda v: struct.pack("<h", v)
    biased_layer = (bytes(30) + u64(0) * 9 * 2 + u64(2) + u64(1) + u64(2) + i16(5) + i16(-1)
                    + u64(0) * 3 + u64(0) * 7 * 2)
    # DVS layer (19), filter (5), readout with threshold 0x1234 (7), factory (163), debug (73).
    tail = bytes(19) + bytes(5) + struct.pack("<H", 0x1234) + bytes(5) + bytes(163) + bytes(73)

    def batch(*events): return u64(len(events)) + b"".join(events)
    return {
        "configuration_empty_tensors": configuration + plain_layer * 9 + bytes(267),
        "configuration_biases": configuration + biased_layer + plain_layer * 8 + tail,
        "configuration_truncated": configuration + plain_layer * 9 + bytes(266),
        "input_router_event": input_batch + batch(i32(0) + u8(1) + struct.pack("<H", 2) + u8(3) + u8(4)),
        "input_sensor_and_memory": input_batch + batch(i32(1) + u8(1) + u8(2) + u8(3) + u32(4),
                                                       i32(12) + u8(1) * 4 + struct.pack("<HH", 7, 9)),
        "input_bad_index": input_batch + batch(i32(16) + u8(0) * 2),
        "input_negative_index": input_batch + batch(i32(-1)),
        "input_huge_count": input_batch + u64(1 << 60) + i32(0),
        "output_spike": output_batch + batch(i32(0) + u8(1) + struct.pack("<H", 2) + u8(3) + u8(4) + u32(5)),
        "output_empty": output_batch + u64(0),
        "output_neuron_value": output_batch + batch(i32(4) + u8(3) + u8(1) + i16(-2)),
    }


def tarsk_words():
    monitor, register, memory, probe, bist, readout, morvic_monitor, input_words = (u8(k) for k in range(8))
    return {
        "monitor_spike_and_remnant": monitor + u64(0x000003E803014389) + struct.pack("<I", 1),
        "monitor_neuron_value": monitor + u64(0x000003E80D2BFFFE),
        "register_answers": register + struct.pack("<II", 0x016E0041, 0x0000FFFF) + b"\xff\xff",
        "memory_answer": memory + struct.pack("<I", 0x023FFFFF),
        "probe_answer": probe + struct.pack("<I", 0x1F5),
        "bist_answers": bist + (0xAAAAAEDABC5).to_bytes(6, "little") * 2,
        "readout_values": readout + struct.pack("<II", 0x89ABCDEF, 1),
        "morvic_monitor": morvic_monitor + u64(0x0000000709000000),
        "input_words": input_words + u64(0x1C000004000) + u64(0x18003014389) + u64(0x1600055FFFE)
        + u64(0x707FFFFEFF) + u64(0xB80806001F),
    }


def dvs128_words():
    def word(w): return u64(w)
    return {
        "packet_sensor": u8(0) + u64(0x1E2400D00721B) + struct.pack("<I", 0x01000105),
        "packet_filter_values": u8(1) + bytes.fromhex("88049680c001" "01010080c001"),
        "packet_filter_bad_word": u8(1) + bytes.fromhex("88049600c001" "01020304053f" "0101"),
        "packet_register_values": u8(2) + bytes.fromhex("93001500010002000304"),
        "packet_other_extension": u8(3) + bytes(8),
        "words_examples": u8(128) + word(0x150093) + word(0x20000000283) + word(0x20000004283)
        + word(0x30201F40101) + word(0x30000000101) + word(0x1C080960488) + word(0xFFFFFFFFFFFFFFFF),
    }


TARGETS = {
    "message_decode": message_decode,
    "response_split": response_split,
    "server_dispatch": server_dispatch,
    "json_state": json_state,
    "tensor_read": tensor_read,
    "tarsk2b_words": tarsk2b_words,
    "tarsk2b_wire_form": tarsk2b_wire_form,
    "tarsk_words": tarsk_words,
    "tarsk2_words": tarsk2_words,
    "dvs128_words": dvs128_words,
}

if __name__ == "__main__":
    for target, seeds in TARGETS.items():
        directory = HERE / "corpus" / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in seeds().items():
            (directory / name).write_bytes(data)
