import talvo


def test_flasher_functions_answer_without_a_board(capfd):
    assert talvo.flasher.flash_firmware("-h") == 0
    assert "-r -t 'target' : read info stored in flash for a given target" in capfd.readouterr().out
    assert talvo.flasher.flash_firmware("-r -t FPGA") == -1
    assert "Error: not DevKit connected" in capfd.readouterr().out
    assert talvo.flasher.flash_empty_devkit("/nonexistent/image.img") == -1
    assert "Either no FX3 found or too many found" in capfd.readouterr().out
