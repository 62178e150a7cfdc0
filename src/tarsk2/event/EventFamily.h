#pragma once

// What the shared event codecs (tarsk2b/event/detail/) need to know of the
// tarsk2 chip. It is the tarsk2b design without the sensor's pixel filter;
// its input interface clears its locks through other flags, never frames a
// change of pointer, and ends a synchronous run with an enable-clear word.

#include <cstdint>

#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

namespace tarsk2::event {

struct Tarsk2EventFamily {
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

  // Output kind 10 is always a sensor event, and command code 10 is a plain
  // neuron-memory layer.
  static constexpr bool hasPixelFilter = false;

  // The lock-clear flags are bits 12-13: the word before the last data word
  // of a group clears both, the word after it neither.
  static constexpr std::uint64_t lockFlags = 0x3000;
  static constexpr std::uint64_t clearBothLocksWord = 0xFF000;
  static constexpr std::uint64_t keepLocksWord = 0xFC000;
  // A new pointer word follows the previous data word directly.
  static constexpr bool framesPointerChange = false;
  static constexpr std::uint64_t clearPointerLockWord = 0;

  // A spike group whose first pointer has bits 10, 12 and 13 set (layer 13
  // or 15) is read as sensor events; layer 15 then fails as no sensor pointer.
  static constexpr bool isSensorPointer(std::uint64_t word) { return (word & 0x3400) == 0x3400; }

  // The decoder takes a bias read's address from the whole pointer field,
  // although the encoder writes ten bits.
  static constexpr unsigned biasReadAddressBits = 16;

  // A synchronous run ends with the enable-clear word: bit 15 set, bit 16
  // clear, whatever the rest of the word.
  static constexpr std::uint64_t syncRunEndWord = 0xC8000;
  static constexpr bool isSyncRunEnd(std::uint64_t word) { return (word & 0x18000) == 0x8000; }

  // The readout block's configuration register, whose P2S input selection
  // (bits 6-7) switches read-back answers on.
  static constexpr std::uint8_t readoutRegisterLayer = 12;
  static constexpr std::uint8_t readoutConfigurationIndex = 14;
};

}  // namespace tarsk2::event
