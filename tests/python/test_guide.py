"""Runs the Python blocks of docs/guide.md, so that the guide cannot go stale:
each section's blocks in order, in a fresh interpreter started in the
repository's root, after the blocks of the guide's first section (which start
a hub and plug a simulated board in). The viewer's section gets a virtual
screen. The family pages under docs/families/ are flows of their own: each
page's blocks run in order in one fresh interpreter, and so do those of the
page on the simulated boards."""

import os
import pathlib
import re
import sys

import pytest

import simbus
from conftest import ROOT, run_program
from viewer_screen import started_screen

GUIDE = ROOT / "docs" / "guide.md"
FAMILIES = ROOT / "docs" / "families"
SIMULATED_BOARDS = ROOT / "docs" / "simulated-boards.md"
FAMILY_PAGES = ["tarsk", "morvic", "tarsk2", "tarsk2b", "dvs128", "zephin", "helvo2", "helvo1", "cameras"]
# The pages whose devices sit behind the camera library layer, simulated by
# talvo_simcaer.
SIM_CAER = pathlib.Path(os.environ.get("TALVO_SIM_CAER_DIR", str(ROOT / "build" / "dev" / "tests" / "sim" / "helvo1")))
CAER_PAGES = {"helvo1", "cameras"}
STEPS = ["Find and open", "Configure", "Input and output", "Read the output", "Measurements", "Close"]


def python_blocks(text):
    return re.findall(r"^```python\n(.*?)^```", text, flags=re.MULTILINE | re.DOTALL)


def sections():
    """(heading, code of its Python blocks) of every section, in order."""
    found = []
    for part in re.split(r"^## ", GUIDE.read_text(), flags=re.MULTILINE)[1:]:
        heading, _, body = part.partition("\n")
        found.append((heading.strip(), "\n".join(python_blocks(body))))
    return found


FIRST, *LATER = sections()


def run(code, environment=None, timeout=120):
    result = run_program([sys.executable, "-c", code], cwd=ROOT, timeout=timeout, env=environment)
    assert result.returncode == 0, result.stderr[-3000:]


@pytest.fixture
def screen(tmp_path):
    yield from started_screen(tmp_path)


@pytest.fixture(autouse=True)
def preloaded_bus():
    if not simbus.preloaded():
        pytest.skip("the simulated USB bus is not preloaded (build build/dev with TALVO_BUILD_TESTS=ON)")


def test_the_guide_has_its_sections_and_every_one_has_code():
    assert [heading for heading, _ in sections()] == [
        "A hub and its client", "The board flow", "Graphs", "The viewer", "Remote stores", "Errors you may meet"]
    assert all(code for _, code in sections())


@pytest.mark.parametrize("heading, code", [(h, c) for h, c in LATER if h != "The viewer"],
                         ids=[h for h, _ in LATER if h != "The viewer"])
def test_a_section_runs(heading, code):
    run(FIRST[1] + "\n" + code)


def test_the_viewer_section_runs(screen):
    [code] = [c for h, c in LATER if h == "The viewer"]
    run(FIRST[1] + "\n" + code, environment=screen.environment())


def test_the_factory_key_table_says_which_keys_this_build_carries():
    import talvo

    rows = re.findall(r"^\| `(\w+)` \| [^|\n]+ \| (yes|no) \|$", GUIDE.read_text(), flags=re.MULTILINE)
    assert len(rows) > 20
    graph = talvo.graph.EventFilterGraph()
    for key, listed in rows:
        try:
            graph.add_filter_node(key)
            carried = "yes"
        except Exception as error:
            assert str(error) == f"Unknown type: {key}"
            carried = "no"
        assert carried == listed, key


# The factory keys each family page names, in quotes: a key is on the page of
# the family whose events it takes or makes (the camera pages' chip inputs on
# both). zephin and helvo2 have none.
PAGE_KEYS = {
    "tarsk": ["TarskMemberSelect", "TarskEventTypeFilter_OutputEvents", "TarskForward", "TarskDvsToOstrelConverter",
              "cameraToTarskInput", "Davis346Center128ToTarskInput"],
    "morvic": ["MorvicMemberSelect", "MorvicEventTypeFilter_OutputEvents", "MorvicForward",
               "MorvicDvsToOstrelConverter", "cameraToMorvicInput", "Davis346Center128ToMorvicInput"],
    "tarsk2": ["Tarsk2MemberSelect", "Tarsk2DvsToOstrelConverter", "cameraToTarsk2Input"],
    "tarsk2b": ["Tarsk2bMemberSelect", "Tarsk2bDvsToOstrelConverter"],
    "dvs128": ["Dvs128DvsToOstrelConverter"],
    "helvo1": ["Helvo1NeuronSelect", "Helvo1EventToOstrelConverter", "Helvo1TimestampWrapEventFilter"],
    "cameras": ["DvsEventCrop", "DvsEventDecimate", "DvsEventRescale", "CameraToOstrelConverter",
                "cameraToTarskInput", "cameraToMorvicInput", "cameraToTarsk2Input", "Davis346Center128ToTarskInput",
                "Davis346Center128ToMorvicInput"],
}


def test_every_factory_key_is_named_on_its_family_page():
    listed = re.findall(r"^\| `(\w+)` \| [^|\n]+ \| yes \|$", GUIDE.read_text(), flags=re.MULTILINE)
    # The streamer publishes viewer events of any family: the guide's viewer shows it.
    assert set(listed) == set().union(*PAGE_KEYS.values()) | {"OstrelEventStreamer"}
    for family, keys in PAGE_KEYS.items():
        text = (FAMILIES / f"{family}.md").read_text()
        assert [key for key in keys if f'"{key}"' not in text] == [], family


def test_the_guide_links_a_page_for_every_family():
    linked = re.findall(r"^- \[[^]]+\]\(families/(\w+)\.md\)", GUIDE.read_text(), flags=re.MULTILINE)
    assert linked == FAMILY_PAGES
    assert sorted(page.stem for page in FAMILIES.glob("*.md")) == sorted(FAMILY_PAGES)


@pytest.mark.parametrize("family", FAMILY_PAGES)
def test_a_family_page_says_every_step_of_its_flow(family):
    text = (FAMILIES / f"{family}.md").read_text()
    headings = re.findall(r"^## (.+)$", text, flags=re.MULTILINE)
    positions = [next((i for i, heading in enumerate(headings) if heading.startswith(step)), None) for step in STEPS]
    assert None not in positions, dict(zip(STEPS, positions))
    assert positions == sorted(positions)
    # The first block, before any heading, starts the hub; the flow's own
    # blocks follow under the steps.
    assert python_blocks(text.partition("\n## ")[0])


@pytest.mark.timeout(200)
@pytest.mark.parametrize("family", FAMILY_PAGES)
def test_a_family_page_runs(family):
    if family in CAER_PAGES and not any(SIM_CAER.glob("talvo_simcaer*")):
        pytest.skip("talvo_simcaer is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    run("\n".join(python_blocks((FAMILIES / f"{family}.md").read_text())), timeout=180)


@pytest.mark.timeout(120)
def test_the_simulated_boards_page_runs():
    run("\n".join(python_blocks(SIMULATED_BOARDS.read_text())))
