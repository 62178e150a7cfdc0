import talvo
from conftest import wait_until


def test_flasher_functions_answer_without_a_board(sim_bus, capfd):
    assert talvo.flasher.flash_firmware("-h") == 0
    assert "-r -t 'target' : read info stored in flash for a given target" in capfd.readouterr().out
    assert talvo.flasher.flash_firmware("-r -t FPGA") == -1
    assert "Error: not DevKit connected" in capfd.readouterr().out
    assert talvo.flasher.flash_empty_devkit("/nonexistent/image.img") == -1
    assert "Either no FX3 found or too many found" in capfd.readouterr().out


def test_an_fpga_image_is_flashed_onto_the_board_and_read_back(sim_bus, tmp_path, capfd):
    bus, address = sim_bus.plug_fx3_board()
    bitstream = bytes(i % 251 for i in range(65300))
    image = tmp_path / "design.bin"
    image.write_bytes(bitstream)
    assert talvo.flasher.flash_firmware(f"-wv {image} 3.1.4.1") == 0
    assert talvo.flasher.flash_firmware(f"-w -t FPGA_BOOT {image} --skip") == 0
    assert sim_bus.flash_bytes(bus, address, 0x400100, len(bitstream)) == bitstream
    assert sim_bus.flash_bytes(bus, address, 0x3FFFFB, 13) == bytes(
        [0x03, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x14, 0xFF, 0x00, 0x00])
    capfd.readouterr()
    assert talvo.flasher.flash_firmware("-r -t FPGA_BOOT") == 0
    assert ("FPGA version: \nMajor Version:3\nMinor Version:1\nPatch Version:4\n"
            "Last number Version:1\nFPGA_Firmware size: 65300\n") in capfd.readouterr().out


def test_an_empty_dev_kit_is_booted_with_its_firmware(sim_bus, tmp_path):
    sim_bus.plug_fx3_boot_loader()
    # One section of two words at 0x40000000, then the entry and the checksum.
    words = [2, 0x40000000, 0x11111111, 0x22222222, 0, 0x40000000, 0x33333333]
    image = tmp_path / "firmware.img"
    image.write_bytes(b"CY\x00\xb0" + b"".join(w.to_bytes(4, "little") for w in words))
    assert talvo.flasher.flash_empty_devkit(str(image)) == 0
    # The boot loader started the firmware and left the bus to a board.
    assert wait_until(lambda: sim_bus.count_devices(sim_bus.CYPRESS, sim_bus.FX3_PRODUCT) == 1)
    assert sim_bus.count_devices(sim_bus.CYPRESS, sim_bus.BOOT_LOADER_PRODUCT) == 0
