// Where tarsk2 differs from its twin tarsk2b: each row runs the same input
// through both families and pins what each gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "tarsk2/configuration/TarskConfiguration.h"
#include "tarsk2/event/InputWords.h"
#include "tarsk2/event/OutputDecoding.h"
#include "tarsk2/registers/ConfigToEventTranslator.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"

namespace {

// Each word is printed without prefix or leading zeros and followed by a space, the last one too,
// so the expected texts end in a space. An empty list gives an empty text.
std::string hexWords(const std::vector<std::uint64_t>& words) {
  std::ostringstream text;
  for (const auto word : words) text << std::hex << std::uppercase << word << " ";
  return text.str();
}

// Works for both families' variants, since std::visit only asks that the held alternative has a
// toString. Each text is closed by "; ", which is why a single event also ends in it.
template <class Variant>
std::string texts(const std::vector<Variant>& events) {
  std::string text;
  for (const auto& event : events)
    text += std::visit([](const auto& e) { return e.toString(); }, event) + "; ";
  return text;
}

// Lists the writes to layer 15 as index=data, in the order the translator emitted them. Nothing is
// sorted or merged, so the expected text also pins the order, and a second write to the same index
// would show up as a second entry.
template <class Events>
std::string sensorRegisterIndices(const Events& events) {
  std::string text;
  for (const auto& event : events) {
    std::visit(
        [&text](const auto& write) {
          // The check runs at compile time for each alternative of the variant. Events without
          // both an index and a data member are skipped, and without it the lambda would not
          // compile for them.
          if constexpr (requires {
                          write.index;
                          write.data;
                        }) {
            if (write.layer == 15)
              text += std::to_string(write.index) + "=" + std::to_string(write.data) + " ";
          }
        },
        event);
  }
  return text;
}

// The texts of the events that the words decode to, or the decoder's error.
template <class Event>
std::string decoded(const std::vector<std::uint64_t>& words) {
  // Only a std::runtime_error becomes text. Any other exception leaves the function and fails the
  // test.
  try {
    // Both decoders take the same word vector, so the family cannot be deduced and the caller
    // names its event type. Whatever is not the tarsk2 InputEvent goes to the tarsk2b decoder.
    if constexpr (std::is_same_v<Event, tarsk2::event::InputEvent>) {
      return texts(tarsk2::event::decodeInputInterfaceEvents(words));
    } else {
      return texts(tarsk2b::event::decodeInputInterfaceEvents(words));
    }
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

// The fold over the comma operator runs from left to right, so the names come out in the order of
// the members tuple. A reordered tuple changes the text just as a renamed member does.
template <class Holder>
std::string memberNames() {
  std::string names;
  std::apply([&names](const auto&... m) { ((names += std::string(m.name) + " "), ...); }, Holder::members);
  return names;
}

// Compares an untouched default configuration with one that went through the change. "equal"
// therefore means that the comparison does not see the changed field, provided the new value is
// not the default.
template <class Config>
std::string equalAfter(const std::function<void(Config&)>& change) {
  Config changed;
  change(changed);
  return Config{} == changed ? "equal" : "different";
}

// One row of the table: the same question put to each family, and the two answers. The callables
// run only when the test body calls them, so building the table encodes and decodes nothing.
struct Difference {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::function<std::string()> tarsk2;
  std::function<std::string()> tarsk2b;
  const char* expectedTarsk2;
  const char* expectedTarsk2b;
};

class Tarsk2AgainstTarsk2b : public testing::TestWithParam<Difference> {};

// Both checks are EXPECT, so when the first family's text is wrong the second one's is still
// compared. The std::string on the left makes this a comparison of contents, not of pointers.
TEST_P(Tarsk2AgainstTarsk2b, EachFamilyGivesItsOwn) {
  EXPECT_EQ(GetParam().tarsk2(), GetParam().expectedTarsk2);
  EXPECT_EQ(GetParam().tarsk2b(), GetParam().expectedTarsk2b);
}

namespace t2 = tarsk2::event;
namespace t2b = tarsk2b::event;

INSTANTIATE_TEST_SUITE_P(
    Twins, Tarsk2AgainstTarsk2b,
    testing::Values(
        Difference{"LockClearWordsOfAGroup",
                   [] {
                     // The third field is y and the fourth is x: 0x184 is 3 << 7 | 4, and 0x20402
                     // carries layer 1 and feature 2 as 1 << 10 | 2. These words agree between the
                     // families; the ones before and after 0x184 do not.
                     return hexWords(t2::encodeInputInterfaceEvents({t2::RouterEvent{1, 2, 3, 4}}));
                   },
                   [] {
                     return hexWords(t2b::encodeInputInterfaceEvents({t2b::RouterEvent{1, 2, 3, 4}}));
                   },
                   "40300 20402 FF000 184 FC000 ", "40300 20402 E5800 184 E4000 "},
        Difference{
            "PointerChangeInARun",
            [] {
              // Two events of the same layer with different features need a second pointer word,
              // 20403. This family sends FF000 only before the last address word and FC000 only at
              // the end of the run.
              return hexWords(
                  t2::encodeInputInterfaceEvents({t2::RouterEvent{1, 2, 3, 4}, t2::RouterEvent{1, 3, 5, 6}}));
            },
            [] {
              // Here each address word, 184 and 286, has a word of its own before and after it.
              // The one before is E4800 for the first event and E5800 for the last.
              return hexWords(t2b::encodeInputInterfaceEvents(
                  {t2b::RouterEvent{1, 2, 3, 4}, t2b::RouterEvent{1, 3, 5, 6}}));
            },
            "40300 20402 184 20403 FF000 286 FC000 ", "40300 20402 E4800 184 E4000 20403 E5800 286 E4000 "},
        Difference{"SynchronousRunEnd",
                   [] {
                     // The access word C0105 is the same in both families, and only the word that
                     // ends the run differs.
                     return hexWords(t2::encodeInputInterfaceEvents({t2::ReadRegisterValue{4, 0, 5}}));
                   },
                   [] {
                     return hexWords(t2b::encodeInputInterfaceEvents({t2b::ReadRegisterValue{4, 0, 5}}));
                   },
                   "C0105 C8000 ", "C0105 E6000 "},
        Difference{
            "LockFlagsOfAClosingWord",
            [] {
              // These are the words that tarsk2b produces for RouterEvent{1, 2, 3, 4} in the first
              // row. The twin reads its own encoding back, while this family refuses it with an
              // error whose text ends in a newline.
              return decoded<t2::InputEvent>({0x40300, 0x20402, 0xE5800, 0x184, 0xE4000});
            },
            [] {
              return decoded<t2b::InputEvent>({0x40300, 0x20402, 0xE5800, 0x184, 0xE4000});
            },
            "Expected clear pointer lock and clear command lock both = 1 word when parsing RouterEvent\n",
            "Router event layer 1, feature 2, x 4, y 3; "},
        Difference{"FilterCommandWord",
                   [] {
                     // The same three words are a neuron read in one family and a filter memory
                     // write in the other. 0x288 >> 6 is 10, the layer in the first text; the 7 is
                     // an address here and an x there.
                     return decoded<t2::InputEvent>({0x40288, 0x30007, 0x3});
                   },
                   [] {
                     return decoded<t2b::InputEvent>({0x40288, 0x30007, 0x3});
                   },
                   "ReadNeuronValue event layer 10, address 7, monitorTag 3; ",
                   "WriteFilterMemValue event x 7, y 0, data 3; "},
        Difference{"SpikePointerOfLayerFifteen",
                   [] {
                     // 0x23C00 is 0x20000 with 15 << 10, a pointer to layer 15, and no address
                     // word follows. This family already stops at the pointer, while the twin
                     // accepts it as a router pointer and then runs out of words.
                     return decoded<t2::InputEvent>({0x40300, 0x23C00});
                   },
                   [] {
                     return decoded<t2b::InputEvent>({0x40300, 0x23C00});
                   },
                   "Expected pointer word to DVS layer when parsing DVS event\n",
                   "Unexpected end of events stream when parsing router event\n"},
        Difference{"BiasReadAddressWidth",
                   [] {
                     // The low 16 bits of 0x3FFFF are all set. This family keeps all 16 and gives
                     // 65535, the twin keeps ten and gives 1023. The decoder is called directly
                     // because no error is expected, so a throw fails the row.
                     return texts(t2::decodeInputInterfaceEvents({0x400B8, 0x3FFFF, 0x5}));
                   },
                   [] {
                     return texts(t2b::decodeInputInterfaceEvents({0x400B8, 0x3FFFF, 0x5}));
                   },
                   "ReadBiasValue event layer 2, address 65535, monitorTag 5; ",
                   "ReadBiasValue event layer 2, address 1023, monitorTag 5; "},
        Difference{"OutputKindTenWithFilterBits",
                   [] { return texts(std::vector{t2::decodeOutputEvent(0x0000000902B00000 | 0x4083)}); },
                   [] { return texts(std::vector{t2b::decodeOutputEvent(0x0000000902B00000 | 0x4083)}); },
                   "DvsEvent event p 1, x 3, y 1, timestamp 9; ", "FilterDvsEvent event x 3, y 1, p 1; "},
        Difference{
            "ReflectionNames",
            [] { return memberNames<ruvex::MetaHolder<tarsk2::configuration::CnnLayerDestination>>(); },
            [] { return memberNames<ruvex::MetaHolder<tarsk2b::configuration::CnnLayerDestination>>(); },
            "layer enable feature_shift pooling ", "layer enable featureShift pooling "},
        Difference{"SensorCoreFactoryDefaults",
                   [] {
                     // The members are spelled differently in the two families, current_control_p3
                     // against currentControlP3, so one generic lambda could not serve both.
                     const tarsk2::configuration::DvsCoreFactoryConfig d;
                     return std::to_string(d.current_control_p3) + " " +
                            std::to_string(d.current_control_p7) + " " + std::to_string(d.current_out1) +
                            " " + std::to_string(d.current_out4);
                   },
                   [] {
                     const tarsk2b::configuration::DvsCoreFactoryConfig d;
                     return std::to_string(d.currentControlP3) + " " + std::to_string(d.currentControlP7) +
                            " " + std::to_string(d.currentOut1) + " " + std::to_string(d.currentOut4);
                   },
                   "0 15 28 32", "3 2 0 60"},
        Difference{"SensorLayerWrites",
                   [] {
                     return sensorRegisterIndices(
                         t2::tarskConfigurationToEvent(tarsk2::configuration::TarskConfiguration{}));
                   },
                   [] {
                     tarsk2b::configuration::TarskConfiguration config;
                     // Gives the twin the factory values that are the defaults of tarsk2, by
                     // position, so that differing defaults cannot cause the difference. What
                     // remains is register 10, which only the twin writes, and register 14, where
                     // 156 is 28 with bit 7 set as well.
                     config.factoryConfig.dvs =
                         tarsk2b::configuration::DvsCoreFactoryConfig{0, 0, 10, 14, 12, 15, 28, 28, 28, 32};
                     return sensorRegisterIndices(t2b::tarskConfigurationToEvent(config));
                   },
                   "0=4 1=0 2=0 3=254 4=254 5=0 6=169 7=0 8=160 9=30 11=252 12=156 13=28 14=28 15=32 ",
                   "0=4 1=0 2=0 3=254 4=254 5=0 6=169 7=0 8=160 9=30 10=0 11=252 12=156 13=28 14=156 15=32 "},
        Difference{"TranslationLength",
                   [] {
                     // 321 agrees with what the dev kit test finds in the chip after the same
                     // default configuration: 294 registers plus nine weight, nine bias and nine
                     // neuron writes.
                     return std::to_string(
                         t2::tarskConfigurationToEvent(tarsk2::configuration::TarskConfiguration{}).size());
                   },
                   [] {
                     return std::to_string(
                         t2b::tarskConfigurationToEvent(tarsk2b::configuration::TarskConfiguration{}).size());
                   },
                   "321", "328"},
        Difference{"EqualityIgnoresReadout",
                   [] {
                     // The readout takes no part in this family's comparison, so two
                     // configurations that compare equal may still translate to different events.
                     return equalAfter<tarsk2::configuration::TarskConfiguration>(
                         [](auto& c) { c.readout.threshold = 7; });
                   },
                   [] {
                     return equalAfter<tarsk2b::configuration::TarskConfiguration>(
                         [](auto& c) { c.readout.threshold = 7; });
                   },
                   "equal", "different"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
