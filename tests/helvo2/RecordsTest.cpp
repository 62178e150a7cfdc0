// Destinations, synapses and neurons: their bit packing, texts and checks.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "helvo2/Helvo2Neuron.h"

namespace helvo2 {
namespace {

// Checks destinations, synapses and neurons against exact packed numbers, texts and validation
// reports, so a moved bit or a changed word fails a comparison. A test fills a record field by
// field, then packs, prints or validates it. Validation writes its complaints to a stream and
// returns false; a record that passes leaves the stream empty. The function here supplies the
// fixed prefix "Ctx" that stands before a complaint.
const util::NameFunction Context = [] { return std::string("Ctx"); };

// The flags are indexed by core number, so passing {} for them selects no core.
Helvo2Destination destination(std::array<bool, 4> core, int xHop, int yHop, unsigned tag) {
  Helvo2Destination d;
  d.core = core;
  d.xHop = xHop;
  d.yHop = yHop;
  d.tag = tag;
  return d;
}

struct DestinationCase {
  Helvo2Destination destination;
  std::uint64_t bits;
  std::string text;
};

class DestinationForms : public testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationForms, PackAndPrint) {
  EXPECT_EQ(GetParam().destination.toBits(), GetParam().bits);
  EXPECT_EQ(GetParam().destination.toString(), GetParam().text);
}

// In the second case cores 0 and 3 give 0x9 in bits 0 to 3. The hops are sign and magnitude: xHop
// -7 is 0xF in bits 4 to 7 and yHop 7 is 0x7 in bits 8 to 11. Tag 2047 starts at bit 12, which
// makes 0x7FF7F9. In the third case yHop -2 is the 0xA of 0x5A16. The text puts core 3 first and a
// dash for a core that is not selected.
INSTANTIATE_TEST_SUITE_P(Examples, DestinationForms,
                         testing::Values(DestinationCase{Helvo2Destination{}, 0, "{----(+0,+0)0}"},
                                         DestinationCase{destination({true, false, false, true}, -7, 7, 2047),
                                                         0x7FF7F9, "{3--0(-7,+7)2047}"},
                                         DestinationCase{destination({false, true, true, false}, 1, -2, 5),
                                                         0x5A16, "{-21-(+1,-2)5}"}));

TEST(DestinationTest, StreamKeepsItsOtherFormattingAfterTheSignedHops) {
  std::ostringstream out;
  // The hops print with a plus sign, and that stream flag must be off again on return, or the 4
  // would come out as +4.
  destination({}, 3, -1, 9).toStream(out) << 4;
  EXPECT_EQ(out.str(), "{----(+3,-1)9}4");
}

TEST(DestinationTest, ValidationReportsEveryFieldOutOfRange) {
  std::ostringstream out;
  // The last argument is the tag's width in bits: 3 allows 0 to 7, so tag 8 fails here, while 11
  // below allows 2047. Three fields are wrong at once to show that checking goes on after the
  // first complaint.
  EXPECT_FALSE(destination({}, 8, -9, 8).validate(Context, out, 3));
  EXPECT_EQ(out.str(),
            "Ctx: xHop must be in [-7,7]. Actual: 8\n"
            "Ctx: yHop must be in [-7,7]. Actual: -9\n"
            "Ctx: Tag must be in [0,7]. Actual: 8\n");
  std::ostringstream quiet;
  EXPECT_TRUE(destination({}, -7, 7, 7).validate(Context, quiet, 3));
  EXPECT_TRUE(destination({}, 0, 0, 2047).validate(Context, quiet, 11));
  EXPECT_EQ(quiet.str(), "");
}

TEST(DestinationTest, OneCoreFlagMakesTwoDestinationsUnequal) {
  EXPECT_FALSE(destination({true, false, false, false}, 0, 0, 0) == Helvo2Destination{});
  EXPECT_TRUE(destination({}, 0, 0, 0) == Helvo2Destination{});
}

TEST(SynapseTest, ConfigurationPacksDelaysWeightStpAndDendrite) {
  Helvo2Synapse synapse;
  synapse.dendrite = Dendrite::ampa;
  synapse.stp = true;
  synapse.weight = {true, false, true, false};
  synapse.preciseDelay = true;
  // preciseDelay is 0x1, weight[0] and weight[2] are 0x4 and 0x10, stp is 0x40 and AMPA is 0x400,
  // together 0x455.
  EXPECT_EQ(synapse.getConf(), 0x455u);
  // A fresh synapse drops the earlier flags, so this half pins the remaining bits by themselves.
  synapse = {};
  synapse.mismatchedDelay = true;
  synapse.weight = {false, true, false, true};
  synapse.dendrite = Dendrite::shunt;
  EXPECT_EQ(synapse.getConf(), 0x2 | 0x8 | 0x20 | 0x80u);
  synapse.dendrite = Dendrite::nmda;
  // The mask keeps bits 7 to 10, one for each named dendrite, so the delay and weight bits still
  // set from above do not disturb the comparison.
  EXPECT_EQ(synapse.getConf() & 0x780u, 0x100u);
  synapse.dendrite = Dendrite::gaba;
  EXPECT_EQ(synapse.getConf() & 0x780u, 0x200u);
}

TEST(SynapseTest, TextNamesTheDendriteAndListsTheWeightHighBitFirst) {
  Helvo2Synapse synapse;
  synapse.dendrite = Dendrite::nmda;
  synapse.weight = {true, false, true, false};
  synapse.tag = 17;
  synapse.stp = true;
  EXPECT_EQ(synapse.toString(),
            "dendrite = NMDA\nstp = true\nweight = 0101b\npreciseDelay = false\nmismatchedDelay = false\ntag "
            "= 17\n");
  // The number 3 belongs to no named dendrite; 16 characters are the whole first line with its
  // newline.
  synapse.dendrite = static_cast<Dendrite>(3);
  EXPECT_EQ(synapse.toString().substr(0, 16), "dendrite = None\n");
  for (auto [dendrite, name] : {std::pair{Dendrite::shunt, "Shunt"}, std::pair{Dendrite::gaba, "GABA"},
                                std::pair{Dendrite::ampa, "AMPA"}, std::pair{Dendrite::none, "None"}}) {
    synapse.dendrite = dendrite;
    EXPECT_EQ(synapse.toString().find(std::string("dendrite = ") + name + "\n"), 0u);
  }
}

// The tag is the synapse's one check; its dendrite number, named or not, is
// the model's to refuse before it writes.
TEST(SynapseTest, ValidationChecksTheTagOnly) {
  Helvo2Synapse synapse;
  synapse.tag = 2048;
  std::ostringstream out;
  EXPECT_FALSE(synapse.validate(Context, out));
  EXPECT_EQ(out.str(), "Ctx: Tag must be in [0,2047]. Actual: 2048\n");
  synapse.tag = 2047;
  synapse.dendrite = static_cast<Dendrite>(2048);
  std::ostringstream dendrite;
  EXPECT_TRUE(synapse.validate(Context, dendrite));
  EXPECT_EQ(dendrite.str(), "");
}

// An unnamed number prints as None and goes into the configuration as it
// stands.
TEST(SynapseTest, AnUnnamedDendritePrintsNoneAndIsOredIn) {
  Helvo2Synapse synapse;
  synapse.dendrite = static_cast<Dendrite>(3);
  synapse.stp = true;
  EXPECT_EQ(synapse.toString().substr(0, 16), "dendrite = None\n");
  // The 3 fills bits 0 and 1 without a shift, and stp adds 0x40.
  EXPECT_EQ(synapse.getConf(), 0x43u);
}

TEST(NeuronTest, LatchesOneToFourteenAreTheFlagsInDeclarationOrder) {
  // Entry n holds the flag of latch n + 1, so the order of this table is itself what the test
  // checks.
  bool Helvo2Neuron::*const flags[] = {
      &Helvo2Neuron::latchSoDc,      &Helvo2Neuron::latchSoAdaptation, &Helvo2Neuron::latchSoifKill,
      &Helvo2Neuron::latchCohoCaMem, &Helvo2Neuron::latchHoEnable,     &Helvo2Neuron::latchHoSoDe,
      &Helvo2Neuron::latchDeamAmpa,  &Helvo2Neuron::latchDenmNmda,     &Helvo2Neuron::latchDeConductance,
      &Helvo2Neuron::latchDeamAlpha, &Helvo2Neuron::latchDenmAlpha,    &Helvo2Neuron::latchDeMux,
      &Helvo2Neuron::latchSoifType,  &Helvo2Neuron::latchHoActive};
  for (std::uint32_t latch = 1; latch <= 14; ++latch) {
    Helvo2Neuron neuron;
    neuron.*flags[latch - 1] = true;
    // With a single flag set, asking for 0 to 15 shows that its own latch answers and no other
    // does.
    for (std::uint32_t other = 0; other <= 15; ++other) {
      EXPECT_EQ(neuron.getLatch(Latch{other}), other == latch) << latch << " " << other;
    }
  }
  // With every flag set, a false from latch 0 or 15 cannot come from a flag that was left unset.
  Helvo2Neuron all;
  for (auto flag : flags) all.*flag = true;
  EXPECT_FALSE(all.getLatch(Latch{0}));
  EXPECT_FALSE(all.getLatch(Latch{15}));
}

TEST(NeuronTest, ValidationNamesEachSynapseAndDestinationAndRunsEveryCheck) {
  Helvo2Neuron neuron;
  for (auto& synapse : neuron.synapses) synapse.tag = 2048;
  neuron.destinations[1].xHop = 8;
  std::ostringstream out;
  EXPECT_FALSE(neuron.validate([] { return std::string("Chip 0 core 2, neuron 17"); }, out));
  const std::string report = out.str();
  // One line for each of the 64 synapse tags and one for the hop make 65, so no failure cuts the
  // later checks short.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 65);
  EXPECT_NE(report.find("Chip 0 core 2, neuron 17, synapse 5: Tag must be in [0,2047]. Actual: 2048\n"),
            std::string::npos);
  EXPECT_NE(report.find("Chip 0 core 2, neuron 17, destination 1: xHop must be in [-7,7]. Actual: 8\n"),
            std::string::npos);
  std::ostringstream quiet;
  EXPECT_TRUE(Helvo2Neuron{}.validate(Context, quiet));
  EXPECT_EQ(quiet.str(), "");
}

TEST(NeuronTest, TextListsDestinationsAndLatchFlags) {
  Helvo2Neuron neuron;
  // Flag 1 prints third from the left, since the text runs from core 3 down to core 0.
  neuron.destinations[0].core[1] = true;
  neuron.latchSoifKill = true;
  neuron.latchHoActive = true;
  EXPECT_EQ(
      neuron.toString(),
      "destinations = [{--1-(+0,+0)0}{----(+0,+0)0}{----(+0,+0)0}{----(+0,+0)0}]\n"
      "SO_DC = false\nSO_ADAPTATION = false\nSOIF_KILL = true\nCOHO_CA_MEM = false\nHO_ENABLE = false\n"
      "HO_SO_DE = false\nDEAM_AMPA = false\nDENM_NMDA = false\nDE_CONDUCTANCE = false\nDEAM_ALPHA = false\n"
      "DENM_ALPHA = false\nDE_MUX = false\nSOIF_TYPE = false\nHO_ACTIVE = true\n");
}

}  // namespace
}  // namespace helvo2
