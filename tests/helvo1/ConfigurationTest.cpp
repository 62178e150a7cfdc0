// The helvo1 configuration records: the defaults the constructors build, the
// bias table and its name map, and the parameter and group operations.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "helvo1/Helvo1Configuration.h"

namespace helvo1 {
namespace {

// Pins down what a configuration holds before it is changed, and how its records refuse bad names
// and values. A default configuration is walked from its chips through their cores to neurons and
// bias groups, checking that the records carry the ids of their place in the tree. The other tests
// build neurons, parameters and groups on their own and mostly compare whole records with ==. No
// test needs a board or changes shared state, so their order does not matter.
TEST(Helvo1Configuration, DefaultNumbersTheTreeTopDown) {
  const Helvo1Configuration config;
  ASSERT_EQ(config.chips.size(), 4U);
  for (int k = 0; k < 4; ++k) {
    const auto& chip = config.chips[k];
    EXPECT_EQ(chip.chipId, k);
    for (int j = 0; j < 4; ++j) {
      const auto& core = chip.cores[j];
      EXPECT_EQ(core.chipId, k);
      EXPECT_EQ(core.coreId, j);
      EXPECT_EQ(core.parameterGroup.getChipId(), k);
      EXPECT_EQ(core.parameterGroup.getCoreId(), j);
      ASSERT_EQ(core.parameterGroup.paramMap.size(), 25U);
      EXPECT_EQ(core.neurons[255].neuronId, 255);
      EXPECT_EQ(core.neurons[7], Helvo1Neuron(k, j, 7));
    }
  }
  const auto& group = config.chips[0].cores[0].parameterGroup;
  EXPECT_EQ(group.paramMap.at("IF_THR_N"), Helvo1Parameter("IF_THR_N", 3, 120, "N"));
  EXPECT_EQ(group.paramMap.at("PULSE_PWLK_P"), Helvo1Parameter("PULSE_PWLK_P", 4, 106, "P"));
  EXPECT_EQ(group.paramMap.at("R2R_P"), Helvo1Parameter("R2R_P", 3, 85, "P"));
  // The map iterates by name, not by table row: IF_AHTAU_N comes first here although row 0 belongs
  // to PULSE_PWLK_P.
  EXPECT_EQ(group.paramMap.begin()->first, "IF_AHTAU_N");
}

TEST(Helvo1Neuron, DestinationZeroRoutesByChip) {
  const Helvo1Neuron neuron(3, 2, 7);
  EXPECT_EQ(neuron.destinations[0], (Helvo1Destination{16, true, 2, 0, 1, 0, 1, 1}));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(neuron.destinations[i], Helvo1Destination{});
  for (const auto& synapse : neuron.synapses) {
    EXPECT_EQ(synapse, (Helvo1Synapse{Helvo1SynType::NMDA, 0, 0}));
  }
  // Rows are chips, columns sx, sy, dx, dy. Chip 3 gives 1, 0, 1, 1, the last four values of the
  // destination compared above.
  const std::array<std::array<int, 4>, 4> byChip{{{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}}};
  for (std::uint8_t chip = 0; chip < 4; ++chip) {
    const Helvo1Neuron routed(chip, 0, 0);
    const auto& d = routed.destinations[0];
    EXPECT_EQ((std::array<int, 4>{d.sx, d.sy, d.dx, d.dy}), byChip[chip]) << int(chip);
  }
  EXPECT_EQ(Helvo1Neuron(), Helvo1Neuron(0, 0, 0));
}

TEST(Helvo1Parameter, TakesItsTypeFromTheNameUnlessGivenOne) {
  EXPECT_EQ(Helvo1Parameter("IF_DC_P", 6, 30).type, "P");
  EXPECT_EQ(Helvo1Parameter("IF_THR_N", 3, 120).type, "N");
  // An explicit type wins even where it contradicts the name.
  EXPECT_EQ(Helvo1Parameter("IF_DC_P", 6, 30, "N").type, "N");
  EXPECT_EQ(Helvo1Parameter(), Helvo1Parameter("PULSE_PWLK_P", 0, 0, "P"));
}

TEST(Helvo1Parameter, RefusesANameOutsideTheBiasTable) {
  for (const std::string name : {"if_dc_p", "IF_DC_P ", "", "NOPE"}) {
    for (int arity = 3; arity <= 4; ++arity) {
      try {
        // Both constructor forms must check the name; passing a type does not bypass the lookup.
        if (arity == 3)
          Helvo1Parameter(name, 1, 1);
        else
          Helvo1Parameter(name, 1, 1, "P");
        FAIL() << name;
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid parameter name\xEF\xBC\x81");
      }
    }
  }
}

TEST(Helvo1ParameterGroup, AnswersItsIdsAndBiases) {
  const Helvo1ParameterGroup group(2, 3);
  EXPECT_EQ(group.getChipId(), 2);
  EXPECT_EQ(group.getCoreId(), 3);
  const Helvo1ParameterGroup defaults;
  EXPECT_EQ(defaults.getLinearParameter("IF_TAU1_N"), 29.0F);
  // The comparison is exact. Floats of this size lie 4 apart, so a calculation that rounds
  // differently fails here.
  EXPECT_EQ(defaults.getLinearParameter("IF_DC_P"), 37647060.0F);
  EXPECT_EQ(defaults.getLinearParameter("PS_WEIGHT_INH_S_N"), 0.0F);
  EXPECT_EQ(defaults.getParameterByName("IF_DC_P"), Helvo1Parameter("IF_DC_P", 6, 30));
  // The unary plus turns each lambda into a plain function pointer, giving the list one element
  // type.
  for (auto call : {+[](const Helvo1ParameterGroup& g) { g.getLinearParameter("MISSING"); },
                    +[](const Helvo1ParameterGroup& g) { g.getParameterByName("MISSING"); }}) {
    try {
      call(defaults);
      FAIL();
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "there is no parameter name called MISSING");
    }
  }
}

TEST(Helvo1ParameterGroup, ACoarseValueAboveSevenIsRefusedNotReadPastTheUnits) {
  Helvo1ParameterGroup group;
  // Assigning the field runs no check, so getLinearParameter has to test the range itself when it
  // reads the value.
  group.paramMap.at("IF_DC_P").coarseValue = 9;
  EXPECT_THROW(group.getLinearParameter("IF_DC_P"), std::invalid_argument);
}

TEST(ParamNameToIdMap, MapsTheTwentyFiveNamesToTheirRows) {
  EXPECT_EQ(ParamNameToIdMap.size(), 25U);
  EXPECT_EQ(ParamNameToIdMap.at("PULSE_PWLK_P"), 0);
  // paramNameToId returns twice this row, 36 for IF_DC_P, so moving a row also moves the address
  // its bias is written to.
  EXPECT_EQ(ParamNameToIdMap.at("IF_DC_P"), 18);
  EXPECT_EQ(ParamNameToIdMap.at("R2R_P"), 24);
}

}  // namespace
}  // namespace helvo1
