/*
 * Decides whether a whole chip configuration is consistent, first between layers and then within
 * each part. Enabled routes are turned into one sorted list of feature ranges per receiving CNN
 * layer, and these lists drive the checks for gaps, overlaps and feature counts. A separate pass
 * compares each sender's pooled output size with the receiver's input size. After that the layers,
 * sensor, filter, factory, debug and readout parts go through their own validators. A failure
 * never ends the run early, so one call gathers messages from each stage.
 */
#include "tarsk2b/configuration/TarskConfiguration.h"

#include <algorithm>

namespace tarsk2b::configuration {

namespace {

constexpr std::uint64_t cnnLayerCount = 9;
// The sensor takes the number after the last CNN layer, 0 to 8, so one layer field can name either
// kind of sender.
constexpr std::uint64_t dvsLayer = 9;
// The highest feature index when 1024 features are counted from 0.
constexpr std::int32_t maxInputFeature = 1023;

// A route that names no CNN layer is reported by the destination checks of
// its sender; the routing checks leave it out rather than index past the
// layers.
bool reachesCnnLayer(std::uint8_t layer) { return layer < cnnLayerCount; }

// Both bounds are inclusive, so "bottom: 32 top: 47" means 16 features.
std::string describe(const FeatureRange& range) {
  return layerToString(static_cast<std::uint16_t>(range.layer)) + " destination[" +
         std::to_string(range.destination) + "] bottom: " + std::to_string(range.bottom) +
         " top: " + std::to_string(range.top);
}

void reportPair(const char* what, const FeatureRange& a, const FeatureRange& b, std::ostream& out) {
  out << "\t" << what << " between:\n\t\t" << describe(a) << " with\n\t\t" << describe(b) << "\n";
}

}  // namespace

// 3 gives "Layer[3]", and 9 gives "DVS".
std::string layerToString(std::uint16_t layer) {
  if (layer == dvsLayer) return "DVS";
  return "Layer[" + std::to_string(layer) + "]";
}

// The outer index is the receiving layer, while each range inside names its sender and the
// sender's destination slot. Receivers without an enabled route keep an empty list. The checks
// below rely on the lists being sorted by bottom.
std::vector<std::vector<FeatureRange>> generateLayerInputRanges(const TarskConfiguration& config) {
  std::vector<std::vector<FeatureRange>> ranges(cnnLayerCount);
  for (std::uint64_t s = 0; s < cnnLayerCount; ++s) {
    const CnnLayerConfig& sender = config.cnnLayers[s];
    for (std::uint64_t j = 0; j < sender.destinations.size(); ++j) {
      const CnnLayerDestination& destination = sender.destinations[j];
      if (!destination.enable || !reachesCnnLayer(destination.layer)) continue;
      const std::int32_t bottom = destination.featureShift;
      // The top is inclusive: a shift of 32 with 16 output features covers 32 to 47. The sum is
      // signed 32-bit, so it can pass 1023 and be caught later.
      const std::int32_t top = bottom + sender.dimensions.outputShape.featureCount - 1;
      ranges[destination.layer].push_back({s, j, bottom, top});
    }
  }
  const DvsLayerConfig& dvs = config.dvsLayer;
  // A merged sensor with both channels off adds no range. Otherwise merging gives the single
  // feature 0, and not merging gives features 0 and 1, even when one channel is off.
  if (!(dvs.merge && !dvs.onChannel && !dvs.offChannel)) {
    const std::int32_t top = dvs.merge ? 0 : 1;
    for (std::uint64_t j = 0; j < dvs.destinations.size(); ++j) {
      const DvsLayerDestination& destination = dvs.destinations[j];
      if (!destination.enable || !reachesCnnLayer(destination.layer)) continue;
      // Sensor destinations have no feature shift, so their range starts at 0.
      ranges[destination.layer].push_back({dvsLayer, j, 0, top});
    }
  }
  for (auto& list : ranges) {
    // Stable, so ranges with equal bottoms stay in the order they were added: lower CNN layers
    // first and the sensor last. The messages therefore come out in the same order each time.
    std::stable_sort(list.begin(), list.end(),
                     [](const FeatureRange& a, const FeatureRange& b) { return a.bottom < b.bottom; });
  }
  return ranges;
}

// Needs the list sorted by bottom: the later range then never starts before the earlier one, and
// one comparison is enough. For 0 to 31 and 16 to 47, 31 >= 16 is an overlap. Pairs that are not
// neighbours are compared too, since a long range can reach past the next one.
void reportOverlaps(const std::vector<FeatureRange>& ranges, std::ostream& out) {
  for (std::size_t a = 0; a < ranges.size(); ++a) {
    for (std::size_t b = a + 1; b < ranges.size(); ++b) {
      if (ranges[a].top >= ranges[b].bottom) reportPair("Overlap", ranges[a], ranges[b], out);
    }
  }
}

void reportGaps(const std::vector<FeatureRange>& ranges, std::ostream& out) {
  for (std::size_t k = 0; k + 1 < ranges.size(); ++k) {
    // For 0 to 15 followed by 32 to 47, 16 < 32 shows the gap.
    if (ranges[k].top + 1 < ranges[k + 1].bottom) reportPair("Gap", ranges[k], ranges[k + 1], out);
  }
}

bool validateContiguousFeatureSpace(const TarskConfiguration& config, std::ostream& out) {
  const auto ranges = generateLayerInputRanges(config);
  bool valid = true;
  for (std::uint16_t n = 0; n < cnnLayerCount; ++n) {
    const auto& list = ranges[n];
    // Writing k + 1 < size, not k < size - 1, keeps an empty list from wrapping the unsigned size.
    // Lists with fewer than two ranges pass.
    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
      // One test finds both faults: a smaller next bottom is an overlap, a larger one a gap. Two
      // senders on the same features, 0 to 31 twice, fail because 32 is not 0.
      if (list[k].top + 1 != list[k + 1].bottom) {
        out << layerToString(n) << "\n";
        reportOverlaps(list, out);
        reportGaps(list, out);
        valid = false;
        // The two reports have already covered the whole list, so going on would print them again
        // for each further mismatch.
        break;
      }
    }
  }
  return valid;
}

bool validateFeatureCount(const TarskConfiguration& config, std::ostream& out) {
  const auto ranges = generateLayerInputRanges(config);
  bool valid = true;
  for (std::uint16_t n = 0; n < cnnLayerCount; ++n) {
    const auto& list = ranges[n];
    // A layer that receives nothing has no input space to compare.
    if (list.empty()) continue;
    // Sorting puts the lowest bottom first, so looking at the front is enough.
    if (list.front().bottom != 0) {
      out << layerToString(n) << "\n\tInput range does not start from 0. Bottom: " << list.front().bottom
          << "\n";
      valid = false;
    }
    std::int64_t sum = 0;
    // The + 1 accounts for inclusive bounds: 0 to 15 and 16 to 47 give 16 + 32 = 48. Overlapping
    // features are counted once per range.
    for (const FeatureRange& range : list) sum += std::int64_t{range.top} - range.bottom + 1;
    const std::uint16_t featureCount = config.cnnLayers[n].dimensions.inputShape.featureCount;
    if (sum != featureCount) {
      out << layerToString(n) << "\n\tInput space feature count does not match target input feature count. "
          << sum << " versus " << featureCount << "\n";
      valid = false;
    }
    // When ranges do not overlap, the last one in the sorted list has the highest top. Shift 1000
    // with 100 features ends at 1099 and is rejected.
    if (list.back().top > maxInputFeature) {
      out << layerToString(n) << " input feature space top is out of bounds; top:" << list.back().top
          << " Max: " << maxInputFeature << "\n";
      valid = false;
    }
  }
  return valid;
}

bool validateInputFeatureSpaceSize(const TarskConfiguration& config, std::ostream& out) {
  bool valid = true;
  for (std::uint16_t s = 0; s < cnnLayerCount; ++s) {
    const CnnLayerConfig& sender = config.cnnLayers[s];
    for (const CnnLayerDestination& destination : sender.destinations) {
      // A pooling of 0 is reported by the destination checks; it cannot divide.
      if (!destination.enable || !reachesCnnLayer(destination.layer) || destination.pooling == 0) continue;
      const std::uint16_t t = destination.layer;
      const auto& input = config.cnnLayers[t].dimensions.inputShape.size;
      const auto& output = sender.dimensions.outputShape.size;
      const unsigned p = destination.pooling;
      // Integer division drops the remainder, so an output of 63 with pooling 2 calls for an input
      // of 31.
      if (input.x != output.x / p) {
        // The unary plus promotes a small integer, so a std::uint8_t prints as a number and not as
        // a character.
        out << layerToString(t) << " input size x: " << +input.x << " different than " << layerToString(s)
            << " output size x: " << +output.x << " pooling: " << p << "\n";
        valid = false;
      }
      if (input.y != output.y / p) {
        out << layerToString(t) << " input size y: " << +input.y << " different than " << layerToString(s)
            << " output size y: " << +output.y << " pooling: " << p << "\n";
        valid = false;
      }
    }
  }
  const DvsLayerConfig& dvs = config.dvsLayer;
  // Sensor pooling belongs to the layer and not to the destination, so the enabled receivers must
  // agree on one input size.
  for (const DvsLayerDestination& destination : dvs.destinations) {
    if (!destination.enable || !reachesCnnLayer(destination.layer)) continue;
    const auto& input = config.cnnLayers[destination.layer].dimensions.inputShape.size;
    const std::uint16_t t = destination.layer;
    // Unsigned 32-bit arithmetic: a cut below the origin wraps to a huge size.
    if (dvs.pooling.x != 0) {
      // Origin and cut both belong to the window, hence the + 1: origin 0, cut 127 and pooling 2
      // give 128 / 2 = 64.
      const std::uint32_t sizeX = (std::uint32_t{dvs.cut.x} - dvs.origin.x + 1) / dvs.pooling.x;
      if (input.x != sizeX) {
        out << layerToString(t) << " input size x: " << +input.x
            << " different than DVS output size x: " << sizeX << "\n";
        valid = false;
      }
    }
    if (dvs.pooling.y != 0) {
      const std::uint32_t sizeY = (std::uint32_t{dvs.cut.y} - dvs.origin.y + 1) / dvs.pooling.y;
      if (input.y != sizeY) {
        out << layerToString(t) << " input size y: " << +input.y
            << " different than DVS output size y: " << sizeY << "\n";
        valid = false;
      }
    }
  }
  return valid;
}

// The checks between layers come first, then those within each part. In the lines below the call
// stands to the left of && valid, because the other way round a failure would skip the remaining
// checks.
bool validate(const TarskConfiguration& config, std::ostream& out) {
  bool valid = validateContiguousFeatureSpace(config, out);
  valid = validateFeatureCount(config, out) && valid;
  valid = validateInputFeatureSpaceSize(config, out) && valid;
  for (std::uint16_t n = 0; n < cnnLayerCount; ++n) {
    // The layer gets its own number along with its settings, unlike the sensor, factory, debug and
    // readout parts.
    if (!validate(config.cnnLayers[n], n, out)) {
      out << layerToString(n) << " is configured incorrectly \n";
      valid = false;
    }
  }
  // Receives a finished result, so the validator has already written its details by the time the
  // summary is added, and a failed part does not keep the next call from running.
  const auto part = [&valid, &out](bool passed, const char* summary) {
    if (!passed) {
      out << summary;
      valid = false;
    }
  };
  part(validate(config.dvsLayer, out), "DVS Layer is configured incorrectly.\n");
  part(validate(config.dvsFilter, out), "DVS filter is configured incorrectly.\n");
  part(validate(config.factoryConfig, out), "Factory configuration is configured incorrectly.\n");
  part(validate(config.debugConfig, out), "Debug configuration is configured incorrectly.\n");
  part(validate(config.readout, out), "Readout layer is configured incorrectly.\n");
  return valid;
}

}  // namespace tarsk2b::configuration
