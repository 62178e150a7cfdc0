"""The helvo2 classes in Python: the enumerations, the configuration records
with their properties, TypeError texts, dictionary assignment and JSON state,
the SADC channel lookups and the pixel filter's set class."""

import json
import pathlib

import pytest

import talvo

h2 = talvo.helvo2
Vec2 = talvo.Vec2_unsigned_int

ENUMERATIONS = {
    "BusId": {"Rst": 0, "II": 1, "W": 2, "N": 3, "E": 4, "S": 5, "DVS": 6, "sADC": 7},
    "Dendrite": {"none": 0, "shunt": 128, "nmda": 256, "gaba": 512, "ampa": 1024},
    "DvsMode": {"Dvs128": 0, "Davis240c": 2, "Davis346": 4},
    "Helvo2ModuleConfigGroup": {
        "Global": 0, "AerReset": 1, "RegReset": 2, "BusFpgaToII": 3, "BusFpgaToWest": 4, "BusWestToFpga": 5,
        "BusFpgaToSouth": 6, "BusSouthToFpga": 7, "BusFpgaToEast": 8, "BusEastToFpga": 9, "BusFpgaToNorth": 10,
        "BusNorthToFpga": 11, "BusFpgaToDvs": 12, "BusSadcToFpga": 13, "SadcRateCalc": 14},
    "Helvo2ModuleConfigName": {"ENABLE_MASK": 0, "IIDelay": 1, "UP_TO_UP_CYCLES": 2, "UP_TO_DOWN_CYCLES": 3},
    "ParamGen": {"PG0": 0, "PG1": 1, "PG2": 2},
    "ResetType": {"LogicReset": 1, "ConfigReset": 2, "PowerCycle": 3},
    "ParameterType": {"p": 0, "n": 1},
}

RECORDS = ["Helvo2DvsInterface", "Helvo2Bioamps", "Helvo2Synapse", "Helvo2Neuron", "Helvo2Core",
           "Helvo2Core_CoreSadcEnables", "Helvo2Destination", "Helvo2Parameter", "Helvo2Chip",
           "Helvo2Chip_ConfigSadcEnables", "Helvo2Configuration"]

TYPES = ["BusId", "Dendrite", "DvsMode", "Helvo2ModuleConfigGroup", "Helvo2ModuleConfigName", "ParamGen",
         "ResetType", "Helvo2DvsInterface", "Helvo2Bioamps", "Helvo2Synapse", "Helvo2Neuron", "Helvo2Core",
         "Helvo2Core::CoreSadcEnables", "Helvo2Destination", "Helvo2Parameter", "Helvo2Chip",
         "Helvo2Chip::ConfigSadcEnables", "Helvo2Configuration"]
FUNCTIONS = ["getSadcDescription", "sadcLookupAerAddress", "sadcLookupAerAddressNccf"]


def normalised(state):
    """A JSON state with the entries of every parameter map in name order:
    maps keep no order of their own."""
    if isinstance(state, dict):
        return {key: normalised(value) for key, value in state.items()}
    if isinstance(state, list):
        items = [normalised(item) for item in state]
        if items and all(isinstance(item, dict) and list(item) == ["key", "value"] for item in items):
            items.sort(key=lambda item: item["key"])
        return items
    return state


def same_state(a, b):
    """Whether two JSON texts hold the same state (a plain bool: the texts
    are too large for a readable difference)."""
    return normalised(json.loads(a)) == normalised(json.loads(b))


def registry_keys():
    keys = [f"ruvex_bind_{kind}_type_helvo2::{t}" for t in TYPES for kind in ("local", "remote")]
    keys += [f"ruvex_bind_remote_type_helvo2::{t}" for t in ("Helvo2Model", "Helvo2DevBoard", "Helvo2Stack")]
    keys += ['ruvex_bind_free_function_ "\\"helvo2::%s\\""' % f for f in FUNCTIONS]
    return keys


# --- registrations and enumerations ------------------------------------------

def test_the_family_registers_42_keys_each_once():
    keys = registry_keys()
    assert len(keys) == len(set(keys)) == 42
    binary = pathlib.Path(talvo.__file__).read_bytes()
    # A type's key is one text literal of its registering unit; a free
    # function's key is made from its quoted name when the module loads.
    # Importing the module proves each key was registered once.
    for key in keys:
        literal = key.encode() if "_type_" in key else key.split('\\"')[1].encode()
        assert literal + b"\0" in binary, key


def test_the_submodule_holds_the_enumerations_records_and_functions_and_no_board_class():
    names = set(dir(h2))
    assert set(ENUMERATIONS) | set(RECORDS) <= names
    assert {"get_sadc_description", "sadc_lookup_aer_address", "sadc_lookup_aer_address_nccf"} <= names
    assert not {"Helvo2Model", "Helvo2DevBoard", "Helvo2Stack"} & names
    # Members are reached through their class only.
    assert not {"Rst", "PG0", "LogicReset", "ampa", "sADC"} & names
    assert h2.Helvo2Core_CoreSadcEnables.__name__ == "Helvo2Core_CoreSadcEnables"
    assert not hasattr(h2.Helvo2Core, "CoreSadcEnables")


@pytest.mark.parametrize("name, members", ENUMERATIONS.items())
def test_enumerations_have_exactly_their_members_and_values(name, members):
    enumeration = getattr(h2, name)
    assert {key: int(value) for key, value in enumeration.__members__.items()} == members


def test_enumeration_names_keep_their_case():
    assert h2.BusId.sADC.name == "sADC" and not hasattr(h2.BusId, "SADC")
    assert int(h2.Helvo2ModuleConfigGroup.SadcRateCalc) == 14
    assert 0 not in [int(v) for v in h2.ResetType.__members__.values()]


# --- SADC lookups --------------------------------------------------------------

NO_CHANNEL = 4294967295


@pytest.mark.parametrize("name, group, generator, channel", [
    ("NCCF_EXTIN_VI", 0, "PG1", 0), ("NCCF_EXTIN_VI", 0, "PG0", 32),
    ("NCCF_EXTIN_VI", 2, "PG1", 31), ("NCCF_EXTIN_VI", 2, "PG0", 63),
    ("NCCF_CAL_REFBIAS_V", 1, "PG1", 5), ("NCCF_CAL_REFBIAS_V", 1, "PG0", 37),
    ("NCCF_CAL_REFBIAS_V", 2, "PG1", 22), ("NCCF_CAL_REFBIAS_V", 2, "PG0", 54),
    ("NCCF_EXTIN_VI", 0, "PG2", NO_CHANNEL), ("NCCF_EXTIN_VI", 1, "PG1", NO_CHANNEL),
    ("NCCF_CAL_REFBIAS_V", 0, "PG0", NO_CHANNEL), ("SOIF_MEM", 0, "PG0", NO_CHANNEL),
])
def test_nccf_signals_map_to_their_channels(name, group, generator, channel):
    assert h2.sadc_lookup_aer_address_nccf(name, group, getattr(h2.ParamGen, generator)) == channel


def test_sadc_descriptions_and_core_signals():
    assert h2.get_sadc_description(0) == "NCCF_EXTIN_VI group 0 PG1"
    assert h2.get_sadc_description(64) is None
    assert h2.sadc_lookup_aer_address("SOIF_MEM", 4) == NO_CHANNEL
    assert h2.sadc_lookup_aer_address("NOT_A_SIGNAL", 0) == NO_CHANNEL
    with pytest.raises(TypeError):
        h2.sadc_lookup_aer_address_nccf("NCCF_EXTIN_VI", 0, 1)  # a plain integer is no ParamGen


# --- properties and their TypeError texts --------------------------------------

def new_core():
    return h2.Helvo2Chip().cores[0]


BOUNDS_U32 = "), integer bounds [0,4294967295]"


@pytest.mark.parametrize("make, name, value, type_text", [
    (h2.Helvo2Synapse, "tag", -1, "unsigned int" + BOUNDS_U32),
    (h2.Helvo2Synapse, "tag", 4294967296, "unsigned int" + BOUNDS_U32),
    (h2.Helvo2Synapse, "dendrite", 256, "helvo2::Dendrite"),
    (h2.Helvo2Neuron, "synapses", [h2.Helvo2Synapse()] * 63, "std::array<helvo2::Helvo2Synapse, 64>"),
    (new_core, "neurons", [h2.Helvo2Neuron()] * 255, "std::array<helvo2::Helvo2Neuron, 256>"),
    (new_core, "monitored_neuron", 256, "unsigned char), integer bounds [0,255]"),
    (h2.Helvo2DvsInterface, "dvs_mode", 2, "helvo2::DvsMode"),
    (h2.Helvo2DvsInterface, "davis_req_ack_bugfix_delay_ns", -1, "unsigned int" + BOUNDS_U32),
    (h2.Helvo2DvsInterface, "drop_events", "x", "bool), integer bounds [0,1]"),
    (h2.Helvo2DvsInterface, "origin", 5, "Vec2_unsigned_int"),
    (h2.Helvo2DvsInterface, "pixel_destinations", [h2.Helvo2Destination()] * 4095,
     "std::array<helvo2::Helvo2Destination, 4096>"),
    (h2.Helvo2DvsInterface, "filter", {1, 2},
     "std::set<util::Vec2<unsigned int>, helvo2::Helvo2DvsFilterVec2Comparator>"),
    (h2.Helvo2Bioamps, "gain", -1, "unsigned int" + BOUNDS_U32),
    (h2.Helvo2Parameter, "coarse_value", 4294967296, "unsigned int" + BOUNDS_U32),
    (h2.Helvo2Parameter, "_initial_type", 1, "helvo2::ParameterType"),
    (h2.Helvo2Chip, "cores", [new_core()] * 3, "std::array<helvo2::Helvo2Core, 4>"),
    (h2.Helvo2Chip, "sadc_enables", 1, "helvo2::Helvo2Chip_ConfigSadcEnables"),
    (h2.Helvo2Chip, "bioamps", 5, "helvo2::Helvo2Bioamps"),
    (h2.Helvo2Chip, "enable_pg0_reference_monitor", "x", "bool), integer bounds [0,1]"),
    (h2.Helvo2Configuration, "chips", [1], "std::vector<helvo2::Helvo2Chip>"),
])
def test_a_refused_value_raises_its_type_error_and_changes_nothing(make, name, value, type_text):
    record = make()
    before = record.to_json()
    with pytest.raises(TypeError) as raised:
        setattr(record, name, value)
    closed = type_text if ")" in type_text else type_text + ")"
    assert str(raised.value) == f"{type(value)} could not be casted to expected type ({closed}"
    unchanged = same_state(record.to_json(), before)
    assert unchanged


def test_cores_come_only_from_a_chip():
    with pytest.raises(TypeError):
        h2.Helvo2Core()


def test_record_members_read_as_views_into_their_owner():
    chip = h2.Helvo2Chip()
    chip.cores[2].neurons[3].latch_so_dc = True
    assert chip.cores[2].neurons[3].latch_so_dc is True
    chip.cores[1].neurons[5].synapses[7].tag = 291
    assert chip.cores[1].neurons[5].synapses[7].tag == 291
    chip.dvs_if.origin.x = 7
    assert chip.dvs_if.origin.x == 7
    chip.dvs_if.pixel_destinations[7].tag = 9
    assert chip.dvs_if.pixel_destinations[7].tag == 9
    lst = chip.cores
    lst[2] = new_core()
    assert chip.cores[2].neurons[3].latch_so_dc is True, "replacing a list item leaves the chip"
    synapse = h2.Helvo2Synapse()
    weights = synapse.weight
    weights[0] = True
    assert synapse.weight == [False] * 4, "a container member reads as a copy"
    synapse.weight = [True, False, False, False]
    assert synapse.weight == [True, False, False, False]
    # The chips of a configuration read as views: an edit through one changes
    # the configuration; the list itself is new, assigned back to change it.
    config = h2.Helvo2Configuration()
    chips = config.chips
    chips[0].cores[1].neurons[5].latch_so_dc = True
    assert config.chips[0].cores[1].neurons[5].latch_so_dc is True
    chips.append(h2.Helvo2Chip())
    assert len(config.chips) == 1
    config.chips = chips
    assert len(config.chips) == 2 and config.chips[0].cores[1].neurons[5].latch_so_dc is True


def test_parameters_of_a_default_chip_and_their_methods():
    chip = h2.Helvo2Chip()
    gain = chip.cores[2].parameters["SOIF_GAIN_N"]
    assert gain.type == "N"
    assert gain.get_pg_and_branch_pair() == (1, 3)
    assert chip.global_parameters["R2R_BUFFER_AMPB"].get_pg_and_branch_pair() == (0, 125)
    plain = h2.Helvo2Parameter()
    assert plain.type == "\0"
    assert (plain.get_initial_type(), plain.get_pg_and_branch_pair(), plain.is_type_switchable()) == \
        ("P", (0, 0), False)
    plain._address = (2 << 19) | (125 << 12) | 0x7
    assert plain.get_pg_and_branch_pair() == (2, 125)
    assert json.loads(plain.to_json())["value0"]["type"] == 0


# --- dictionaries --------------------------------------------------------------

def test_a_dict_sets_the_flags_it_names_by_their_python_names():
    core = new_core()
    core.sadc_enables = {"soif_mem": False, "sy_w42": 0}
    flags = json.loads(core.sadc_enables.to_json())["value0"]
    assert [name for name, on in flags.items() if not on] == ["SoifMem", "SyW42"]
    core.sadc_enables = {"SoifMem": True}
    assert core.sadc_enables.soif_mem is False, "reflection names are no dictionary keys"
    chip = h2.Helvo2Chip()
    chip.sadc_enables = {"nccf_extin_vi_group0_pg1": False}
    assert chip.sadc_enables.nccf_extin_vi_group0_pg1 is False
    assert chip.sadc_enables.nccf_cal_refbias_v_group1_pg1 is True
    chip.dvs_if = {"origin": {"x": 7}, "drop_events": True}
    assert (chip.dvs_if.origin.x, chip.dvs_if.origin.y, chip.dvs_if.drop_events) == (7, 0, True)


@pytest.mark.parametrize("make, member, assignment, failing", [
    (new_core, "sadc_enables", {"soif_mem": False, "soad_dpi": "text"}, "SoadDpi"),
    (h2.Helvo2Chip, "sadc_enables", {"nccf_extin_vi_group0_pg1": False, "nccf_cal_refbias_v_group1_pg1": "x"},
     "NccfCalRefbiasVGroup1Pg1"),
    (h2.Helvo2Chip, "dvs_if", {"drop_events": True, "origin": {"x": 3, "y": "far"}}, "origin"),
])
def test_a_failing_dict_member_rolls_back_what_the_dict_set(make, member, assignment, failing, capsys):
    owner = make()
    before = getattr(owner, member).to_json()
    with pytest.raises(Exception):
        setattr(owner, member, assignment)
    unchanged = same_state(getattr(owner, member).to_json(), before)
    assert unchanged
    assert f"Failed reading dictionary member ' {failing} '" in capsys.readouterr().out


# --- JSON -----------------------------------------------------------------------

CHIP_KEYS = ["cores", "globalParameters", "sharedParameters01", "sharedParameters23", "sadcGroupParameters01",
             "sadcGroupParameters23", "sadcEnables", "dvsIf", "bioamps", "enablePg0ReferenceMonitor",
             "enablePg1ReferenceMonitor", "paramGen0Powerdown", "paramGen1Powerdown"]
CORE_KEYS = ["neurons", "neuronMonitoringOn", "monitoredNeuron", "parameters", "sadcEnables",
             "enableSyawStdbufAn", "enablePulseExtenderMonitor1", "enablePulseExtenderMonitor2", "_id", "_cookie"]
DVS_KEYS = ["dropEvents", "dvsMode", "offEvents", "onEvents", "poolingShift", "copyEvents", "copyHop",
            "davisReqAckBugfixDelay_ns", "origin", "max", "pixelDestinations", "filter"]
BIOAMP_KEYS = ["commonParameters", "channelParameters", "paramGen2Powerdown", "gain", "separateParameters",
               "monitorChannelThuc", "monitorChannelThdc", "monitorChannelQfruc", "monitorChannelOruc",
               "monitorChannelOsuc", "monitorChannelOauc", "route"]
PARAMETER_KEYS = ["type", "coarseValue", "fineValue", "_address", "_cookie", "_initialType", "_switchableType"]


def test_json_of_the_default_chip():
    chip = h2.Helvo2Chip()
    text = chip.to_json()
    assert text.startswith('{\n    "value0": {\n        "cores": {\n            "value0": {')
    state = json.loads(text)
    assert list(state) == ["value0"]
    body = state["value0"]
    assert list(body) == CHIP_KEYS
    assert list(body["cores"]) == ["value0", "value1", "value2", "value3"]
    assert list(body["cores"]["value2"]) == CORE_KEYS
    assert body["cores"]["value2"]["_id"] == 2
    assert list(body["dvsIf"]) == DVS_KEYS and body["dvsIf"]["filter"] == []
    assert list(body["bioamps"]) == BIOAMP_KEYS
    assert list(body["sadcGroupParameters01"]) == ["value0", "value1", "value2"]
    assert body["sadcEnables"] == {key: True for key in json.loads(
        h2.Helvo2Chip_ConfigSadcEnables().to_json())["value0"]}
    globals_ = body["globalParameters"]
    assert isinstance(globals_, list) and all(list(entry) == ["key", "value"] for entry in globals_)
    ampb = next(entry["value"] for entry in globals_ if entry["key"] == "R2R_BUFFER_AMPB")
    assert list(ampb) == PARAMETER_KEYS
    assert (ampb["type"], ampb["_address"]) == (ord("P"), 125 << 12)
    # Another chip takes every member back, addresses and cookies included.
    other = h2.Helvo2Chip()
    other.cores[0].monitored_neuron = 9
    other.from_json(text)
    restored = same_state(other.to_json(), text)
    assert restored


def test_configuration_json_holds_its_chips():
    config = h2.Helvo2Configuration()
    state = json.loads(config.to_json())
    assert list(state["value0"]) == ["chips"] and len(state["value0"]["chips"]) == 1
    three = json.dumps({"other": {"chips": [state["value0"]["chips"][0]] * 3, "extra": 1}})
    config.from_json(three)
    assert len(config.chips) == 3
    config.chips = []
    assert json.loads(config.to_json())["value0"]["chips"] == []
    with pytest.raises(RuntimeError, match=r"IsArray\(\)"):
        config.from_json('{"value0": {"chips": {}}}')


def test_json_of_a_synapse_and_reading_in_any_key_order():
    synapse = h2.Helvo2Synapse()
    assert json.loads(synapse.to_json()) == {"value0": {
        "dendrite": 0, "stp": False, "weight": {"value0": False, "value1": False, "value2": False, "value3": False},
        "preciseDelay": False, "mismatchedDelay": False, "tag": 0}}
    other = h2.Helvo2Synapse()
    other.from_json('{"any": {"tag": 5, "mismatchedDelay": true, "preciseDelay": false, "weight": '
                    '[true, false, false, false], "stp": true, "dendrite": 256, "extra": 1}}')
    assert (other.tag, other.mismatched_delay, other.stp, other.weight, other.dendrite) == \
        (5, True, True, [True, False, False, False], h2.Dendrite.nmda)
    with pytest.raises(RuntimeError, match=r"JSON Parsing failed - provided NVP \(tag\) not found"):
        other.from_json('{"value0": {"dendrite": 0, "stp": false, "weight": [false, false, false, false], '
                        '"preciseDelay": false, "mismatchedDelay": false}}')
    assert other.tag == 5, "a failed reading leaves the record as it was"


@pytest.mark.parametrize("number", [3, 129, 2048, 65535])
def test_a_synapse_keeps_a_dendrite_number_without_a_name_and_prints_none(number):
    synapse = h2.Helvo2Synapse()
    synapse.from_json(synapse.to_json().replace('"dendrite": 0', f'"dendrite": {number}'))
    assert int(synapse.dendrite) == number
    assert json.loads(synapse.to_json())["value0"]["dendrite"] == number
    assert str(synapse).startswith("dendrite = None\n")
    with pytest.raises(RuntimeError) as error:
        synapse.from_json(synapse.to_json().replace(f'"dendrite": {number}', '"dendrite": 65536'))
    assert str(error.value) == 'JSON value 65536 of "dendrite" is outside [0,65535]'
    assert int(synapse.dendrite) == number


def test_a_dvs_interface_keeps_a_mode_number_without_a_name():
    interface = h2.Helvo2DvsInterface()
    interface.from_json(interface.to_json().replace('"dvsMode": 0', '"dvsMode": 1'))
    assert int(interface.dvs_mode) == 1
    assert "\ndvsMode = unknown\n" in str(interface)


# --- the pixel filter --------------------------------------------------------------

def test_the_pixel_filter_has_the_habits_of_a_set():
    interface = h2.Helvo2DvsInterface()
    pixels = interface.filter
    assert type(pixels) is talvo.Helvo2DvsFilter
    for x, y in ((5, 1), (3, 0), (5, 1)):
        pixels.add(Vec2(x, y))
    assert len(pixels) == 2 and str(pixels) == "{(3,0), (5,1)}"
    assert Vec2(5, 1) in pixels and Vec2(9, 9) not in pixels
    assert [(p.x, p.y) for p in pixels] == [(3, 0), (5, 1)]
    assert len(interface.filter) == 2, "the filter read from a record is that record's set"
    first = pixels.pop()
    assert (first.x, first.y) == (3, 0) and str(pixels) == "{(5,1)}"
    pixels.discard(Vec2(9, 9))
    with pytest.raises(KeyError, match=r"\(9,9\)"):
        pixels.remove(Vec2(9, 9))
    pixels.remove(Vec2(5, 1))
    assert len(pixels) == 0 and str(pixels) == "{}"
    pixels.add(Vec2(512, 0))
    pixels.add(Vec2(0, 1))  # the same key as (512, 0)
    assert len(pixels) == 1 and Vec2(0, 1) in pixels
    pixels.clear()
    with pytest.raises(KeyError, match="pop from an empty set"):
        pixels.pop()
    with pytest.raises(TypeError):
        talvo.Helvo2DvsFilter()


def test_the_pixel_filter_is_copied_on_assignment_and_written_as_an_array():
    source = h2.Helvo2DvsInterface()
    source.filter.add(Vec2(5, 1))
    source.filter.add(Vec2(2, 0))
    target = h2.Helvo2DvsInterface()
    target.filter = source.filter
    source.filter.clear()
    assert str(target.filter) == "{(2,0), (5,1)}"
    assert json.loads(target.to_json())["value0"]["filter"] == [{"x": 2, "y": 0}, {"x": 5, "y": 1}]
    twice = json.loads(target.to_json())
    twice["value0"]["filter"] = [{"x": 1, "y": 1}, {"x": 1, "y": 1}]
    target.from_json(json.dumps(twice))
    assert str(target.filter) == "{(1,1)}"
    chip = h2.Helvo2Chip()
    chip.dvs_if.filter.add(Vec2(3, 4))
    assert str(chip.dvs_if.filter) == "{(3,4)}"


# --- values are checked, not truncated or dropped ---------------------------------

def test_json_out_of_range_is_refused_with_its_key_and_reads_nothing():
    core = new_core()
    state = json.loads(core.to_json())
    state["value0"]["monitoredNeuron"] = 300
    state["value0"]["neuronMonitoringOn"] = True
    with pytest.raises(RuntimeError, match=r'^JSON value 300 of "monitoredNeuron" is outside \[0,255\]$'):
        core.from_json(json.dumps(state))
    assert (core.monitored_neuron, core.neuron_monitoring_on) == (0, False)


def test_a_dict_that_a_map_cannot_take_raises_instead_of_being_dropped():
    chip = h2.Helvo2Chip()
    count = len(chip.global_parameters)
    with pytest.raises(TypeError, match=r"^<class 'dict'> could not be casted to expected type "
                                        r"\(std::unordered_map<std::basic_string<char>, helvo2::Helvo2Parameter>\)$"):
        chip.global_parameters = {"X": 1}
    assert len(chip.global_parameters) == count
    chip.global_parameters = {}
    assert chip.global_parameters == {}
