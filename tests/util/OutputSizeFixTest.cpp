/*
 * Checks the advice text that util::reportOutputSizeFix writes to a stream for one axis of a
 * convolution layer. Each case pairs a geometry, axis and layer index with the exact text
 * expected, and one parameterized test runs them all. The cases cover a size that can be set, a
 * kernel larger than the padded input, an output above the limit, and a zero stride, which writes
 * nothing.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "util/OutputSizeFix.h"

namespace {

struct FixCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters and digits.
  const char* name;
  // Braces fill it in the order input size, padding, stride (each x then y), kernel size, widest
  // output allowed. With {{2, 2}, {3, 3}, {1, 1}, 8, 64} the padded input is 2 + 2 x 3 = 8, so a
  // kernel of 8 gives one output.
  util::ConvolutionGeometry geometry;
  // Either 'x' or 'y'; it picks which half of each pair is read and the suffix of the field names
  // in the text.
  char axis;
  std::uint64_t layer;
  // The whole output, leading tab and closing newline included; empty when nothing is to be
  // written.
  const char* line;
};

class OutputSizeFixTest : public testing::TestWithParam<FixCase> {};

TEST_P(OutputSizeFixTest, NamesTheFieldsToChange) {
  std::ostringstream out;
  util::reportOutputSizeFix(GetParam().geometry, GetParam().axis, GetParam().layer, out);
  // Compares contents, not pointers, since str() is a std::string; a change of wording in the
  // report therefore fails here.
  EXPECT_EQ(out.str(), GetParam().line);
}

// Inputs, paddings, strides and kernels differ per axis so that a line shows
// which axis it read.
INSTANTIATE_TEST_SUITE_P(
    Geometries, OutputSizeFixTest,
    testing::Values(
        // floor((32 - 3 + 2 x 1) / 2) + 1 = 16
        FixCase{"OutputSizeToSetOnX",
                {{32, 9}, {1, 0}, {2, 8}, 3, 64},
                'x',
                5,
                "\tSet cnn_layers[5].dimensions.output_shape.size.x to 16, or change its input_shape.size.x, "
                "padding.x, stride.x or kernel_size\n"},
        // floor((9 - 3 + 2 x 0) / 8) + 1 = 1
        FixCase{"OutputSizeToSetOnY",
                {{32, 9}, {1, 0}, {2, 8}, 3, 64},
                'y',
                0,
                "\tSet cnn_layers[0].dimensions.output_shape.size.y to 1, or change its input_shape.size.y, "
                "padding.y, stride.y or kernel_size\n"},
        // A padded input exactly as large as the kernel still gives one output.
        FixCase{"KernelAsLargeAsThePaddedInput",
                {{2, 2}, {3, 3}, {1, 1}, 8, 64},
                'x',
                1,
                "\tSet cnn_layers[1].dimensions.output_shape.size.x to 1, or change its input_shape.size.x, "
                "padding.x, stride.x or kernel_size\n"},
        FixCase{"KernelLargerThanThePaddedInput",
                {{1, 4}, {2, 0}, {1, 1}, 6, 64},
                'y',
                7,
                "\tThe kernel is larger than the padded input (4 + 2 x 0): lower "
                "cnn_layers[7].dimensions.kernel_size to at most 4, or raise its input_shape.size.y or "
                "padding.y\n"},
        // floor((128 - 1 + 2 x 7) / 1) + 1 = 142
        FixCase{"OutputWiderThanTheChipTakes",
                {{128, 1}, {7, 0}, {1, 1}, 1, 64},
                'x',
                2,
                "\tThe output would be 142 wide, more than 64: raise cnn_layers[2].dimensions.stride.x or "
                "kernel_size, or lower its input_shape.size.x or padding.x\n"},
        // floor((128 - 1) / 2) + 1 = 64: the widest output still fits.
        FixCase{"OutputAsWideAsTheChipTakes",
                {{1, 128}, {0, 0}, {1, 2}, 1, 64},
                'y',
                3,
                "\tSet cnn_layers[3].dimensions.output_shape.size.y to 64, or change its input_shape.size.y, "
                "padding.y, stride.y or kernel_size\n"},
        FixCase{"StrideZeroHasNoOutputSize", {{4, 4}, {0, 0}, {0, 1}, 1, 64}, 'x', 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
