"""A TalvoNode hub in a process of its own with simulated tarsk2 dev kits,
driven by lines on standard input as tarsk2b_hub.py describes (plug, words,
registers, register, stream, collect, unstream), and:

  adc <bus> <address> <i2c> <input> <v> -> sets what a converter's
                                           single-ended input gives

The stream command wires the kit's model output through the tarsk2 member
select."""

import ctypes
import sys

from tarsk2b_hub import SimulatedBoards, serve


def set_adc_input(boards, bus, address, i2c_address, adc_input, value):
    return boards.set_adc_input(bus, address, i2c_address, adc_input, value)


def main(publish, pull, node_id):
    boards = SimulatedBoards("tarsk2", "talvo_sim_plug_tarsk2_devkit",
                             {"words": "input_words", "registers": "register_count"})
    boards.set_adc_input = boards.lib.talvo_sim_tarsk2_set_adc_input
    boards.set_adc_input.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint]
    serve(publish, pull, node_id, boards, "Tarsk2MemberSelect", "BufferSinkNode_tarsk2_event_output_event",
          lambda kit: kit.get_daughter_board(0).get_model_source_node(), {"adc": set_adc_input})


if __name__ == "__main__":
    main(*sys.argv[1:4])
