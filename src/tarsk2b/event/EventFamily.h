#pragma once

// What the event codecs need to know about a chip family of this design. The
// twin families share the output word layout, the input word grammar and the
// pairing of read-back answers; they differ in the points named here, so the
// codecs are written once against these traits (event/detail/) and each family
// instantiates them in its own translation units.

#include <cstdint>

#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

namespace tarsk2b::event {

struct Tarsk2bEventFamily {
  using InputEvent = event::InputEvent;
  using OutputEvent = event::OutputEvent;

  using Spike = event::Spike;
  using DvsEvent = event::DvsEvent;
  using InputInterfaceEvent = event::InputInterfaceEvent;
  using S2PMonitorEvent = event::S2PMonitorEvent;
  using NeuronValue = event::NeuronValue;
  using BiasValue = event::BiasValue;
  using WeightValue = event::WeightValue;
  using RegisterValue = event::RegisterValue;
  using MemoryValue = event::MemoryValue;
  using ReadoutValue = event::ReadoutValue;
  using ContextSensitiveEvent = event::ContextSensitiveEvent;
  using FilterDvsEvent = event::FilterDvsEvent;
  using FilterValueCurrent = event::FilterValueCurrent;
  using FilterValuePrevious = event::FilterValuePrevious;

  using RouterEvent = event::RouterEvent;
  using KillSensorPixel = event::KillSensorPixel;
  using ResetSensorPixel = event::ResetSensorPixel;
  using WriteNeuronValue = event::WriteNeuronValue;
  using ReadNeuronValue = event::ReadNeuronValue;
  using WriteWeightValue = event::WriteWeightValue;
  using ReadWeightValue = event::ReadWeightValue;
  using WriteBiasValue = event::WriteBiasValue;
  using ReadBiasValue = event::ReadBiasValue;
  using WriteRegisterValue = event::WriteRegisterValue;
  using ReadRegisterValue = event::ReadRegisterValue;
  using WriteMemoryValue = event::WriteMemoryValue;
  using ReadMemoryValue = event::ReadMemoryValue;
  using WriteFilterValue = event::WriteFilterValue;
  using ReadFilterValue = event::ReadFilterValue;

  // The sensor's pixel filter: its events and counters share output kind 10
  // with the sensor events, and its memory is reached through command code 10.
  static constexpr bool hasPixelFilter = true;

  // Lock control of the input interface: the two lock-clear flags, the word
  // that clears both before the last data word of a group, the word that clears
  // only the pointer lock (written when a router group changes its pointer) and
  // the word that follows the framed data word.
  static constexpr std::uint64_t lockFlags = 0x1800;
  static constexpr std::uint64_t clearBothLocksWord = 0xE5800;
  static constexpr std::uint64_t clearPointerLockWord = 0xE4800;
  static constexpr std::uint64_t keepLocksWord = 0xE4000;
  static constexpr bool framesPointerChange = true;

  // A spike group whose first pointer names layer 13 carries sensor events.
  static constexpr bool isSensorPointer(std::uint64_t word) { return (word & 0x3C00) == 0x3400; }

  // The address bits that the decoder takes from a bias read's pointer word.
  static constexpr unsigned biasReadAddressBits = 10;

  // The control word that ends a run of register and memory accesses; the
  // decoder recognises it only as a whole entry.
  static constexpr std::uint64_t syncRunEndWord = 0xE6000;
  static constexpr bool isSyncRunEnd(std::uint64_t entry) { return entry == syncRunEndWord; }

  // The readout block's configuration register: writing it with a non-zero
  // P2S input selection (bits 6-7) makes the chip answer register and memory
  // accesses through its output.
  static constexpr std::uint8_t readoutRegisterLayer = 12;
  static constexpr std::uint8_t readoutConfigurationIndex = 14;
};

}  // namespace tarsk2b::event
