#pragma once

// Builders of the function filters that the node factory makes: each returns
// a new node that converts or thins event batches. A converter recognises an
// alternative of a variant by its type, whatever its position, and never
// changes the batch it received.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "graph/nodes/FunctionFilter.h"
#include "ostrel/Event.h"
#include "vessa/NodeInterface.h"

namespace graph::nodes {

template <class E>
using Batch = std::shared_ptr<std::vector<E>>;

namespace detail {

// A function filter from batches of In to batches of Out whose function
// builds the output by calling convert(event, output) for each input event.
template <class In, class Out, bool ReserveInputSize, class Convert>
std::unique_ptr<vessa::NodeInterface> eventConverter(Convert convert) {
  return std::make_unique<FunctionFilter<Batch<In>, Batch<Out>>>([convert](const Batch<In>& input) {
    auto output = std::make_shared<std::vector<Out>>();
    if constexpr (ReserveInputSize) output->reserve(input->size());
    for (const auto& event : *input) convert(event, *output);
    return output;
  });
}

template <class T, class Variant>
const T* alternative(const Variant& event) {
  if constexpr (std::is_same_v<T, Variant>) {
    return &event;
  } else {
    return std::get_if<T>(&event);
  }
}

}  // namespace detail

// Passes every batch on as the very same batch object.
template <class Variant>
std::unique_ptr<vessa::NodeInterface> forward() {
  return std::make_unique<FunctionFilter<Batch<Variant>, Batch<Variant>>>(
      [](const Batch<Variant>& input) { return input; });
}

// Sensor events of a chip to viewer records; the chip's layer is not used.
template <class Variant, class DvsEvent>
std::unique_ptr<vessa::NodeInterface> dvsToOstrelConverter() {
  return detail::eventConverter<Variant, ostrel::Event, true>(
      [](const Variant& event, std::vector<ostrel::Event>& out) {
        if (const auto* dvs = detail::alternative<DvsEvent>(event)) {
          out.emplace_back(0, dvs->y, dvs->x, 0, dvs->timestamp, dvs->p ? 1 : 0);
        }
      });
}

// Sensor events (kind 1) and spikes (kind 0, with layer and feature) of the
// chips that carry both in one stream.
template <class Variant, class DvsEvent, class Spike>
std::unique_ptr<vessa::NodeInterface> tarskOutputEventToDvsOstrelConverter() {
  return detail::eventConverter<Variant, ostrel::Event, true>(
      [](const Variant& event, std::vector<ostrel::Event>& out) {
        if (const auto* dvs = detail::alternative<DvsEvent>(event)) {
          out.emplace_back(1, dvs->y, dvs->x, 0, dvs->timestamp, dvs->p ? 1 : 0);
        } else if (const auto* spike = detail::alternative<Spike>(event)) {
          out.emplace_back(0, spike->y, spike->x, spike->layer, spike->timestamp, spike->feature);
        }
      });
}

// Camera events as the chip's router input to its sensor layer 13;
// coordinates wider than 8 bits keep their low 8 bits.
template <class CameraEvent, class InputVariant, class RouterEvent>
std::unique_ptr<vessa::NodeInterface> cameraToChipInputConverter() {
  return detail::eventConverter<CameraEvent, InputVariant, false>(
      [](const CameraEvent& event, std::vector<InputVariant>& out) {
        RouterEvent routed{};
        routed.layer = 13;
        routed.feature = event.polarity ? 1 : 0;
        routed.y = static_cast<std::uint8_t>(event.y & 0xFF);
        routed.x = static_cast<std::uint8_t>(event.x & 0xFF);
        out.emplace_back(routed);
      });
}

// The central 128 by 128 window of a 346 by 260 camera, moved to the origin.
// The window starts at column 110 and row 66; the test is made on the
// unsigned 16-bit difference, so coordinates below the offset wrap and fall
// outside.
inline constexpr std::uint16_t centreWindowColumnOffset = 110;
inline constexpr std::uint16_t centreWindowRowOffset = 66;
inline constexpr std::uint16_t centreWindowSize = 128;

template <class CameraEvent, class InputVariant, class RouterEvent>
std::unique_ptr<vessa::NodeInterface> davis346Center128ToChipInputConverter() {
  return detail::eventConverter<CameraEvent, InputVariant, true>(
      [](const CameraEvent& event, std::vector<InputVariant>& out) {
        const auto x = static_cast<std::uint16_t>(event.x - centreWindowColumnOffset);
        const auto y = static_cast<std::uint16_t>(event.y - centreWindowRowOffset);
        if (x >= centreWindowSize || y >= centreWindowSize) return;
        RouterEvent routed{};
        routed.layer = 13;
        routed.feature = event.polarity ? 1 : 0;
        routed.y = static_cast<std::uint8_t>(y);
        routed.x = static_cast<std::uint8_t>(x);
        out.emplace_back(routed);
      });
}

// Camera events as sensor input of a chip whose input variant has a DvsEvent;
// coordinates keep their low 8 bits.
template <class CameraEvent, class InputVariant, class DvsEvent>
std::unique_ptr<vessa::NodeInterface> cameraToTarsk2InputConverter() {
  return detail::eventConverter<CameraEvent, InputVariant, false>(
      [](const CameraEvent& event, std::vector<InputVariant>& out) {
        DvsEvent dvs{};
        dvs.p = event.polarity;
        dvs.y = static_cast<std::uint8_t>(event.y & 0xFF);
        dvs.x = static_cast<std::uint8_t>(event.x & 0xFF);
        dvs.timestamp = 0;
        out.emplace_back(dvs);
      });
}

// Camera events to viewer records; the timestamp keeps its low 32 bits.
template <class CameraEvent>
std::unique_ptr<vessa::NodeInterface> cameraToOstrelConverter() {
  return detail::eventConverter<CameraEvent, ostrel::Event, true>(
      [](const CameraEvent& event, std::vector<ostrel::Event>& out) {
        out.emplace_back(0, event.y, event.x, 0, static_cast<std::uint32_t>(event.timestamp),
                         event.polarity ? 1 : 0);
      });
}

// Four chips of four cores of 256 neurons as a 64 by 64 picture, rows counted
// downwards from 63; cores 0 and 3 are marked with 1. Spikes whose ids lie
// outside that picture (the board reports core ids up to 31 and neuron ids up
// to 65535) are dropped rather than drawn at wrapped coordinates.
template <class Helvo1Event, class Spike>
std::unique_ptr<vessa::NodeInterface> helvo1EventToOstrelConverter() {
  return detail::eventConverter<Helvo1Event, ostrel::Event, false>([](const Helvo1Event& event,
                                                                      std::vector<ostrel::Event>& out) {
    const auto* spike = detail::alternative<Spike>(event);
    if (spike == nullptr || spike->chipId > 3 || spike->coreId > 3 || spike->neuronId > 255) return;
    const std::uint64_t rowFromTop =
        spike->neuronId / 16 + (spike->coreId / 2) * 16 + (spike->chipId / 2) * 32;
    const std::uint64_t column = (spike->chipId % 2) * 32 + (spike->coreId % 2) * 16 + spike->neuronId % 16;
    const bool marked = spike->coreId == 0 || spike->coreId == 3;
    out.emplace_back(0, 63 - rowFromTop, column, 0, spike->timestamp, marked ? 1 : 0);
  });
}

// Keeps only the timestamp-wrap events, unchanged.
template <class Helvo1Event, class TimestampWrapEvent>
std::unique_ptr<vessa::NodeInterface> helvo1TimestampWrapEventFilter() {
  return detail::eventConverter<Helvo1Event, Helvo1Event, false>(
      [](const Helvo1Event& event, std::vector<Helvo1Event>& out) {
        if (std::holds_alternative<TimestampWrapEvent>(event)) out.push_back(event);
      });
}

}  // namespace graph::nodes
