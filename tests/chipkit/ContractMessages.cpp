// Families that each lack one member of the kit's contract. Compiled one case
// at a time (CONTRACT_CASE) by ContractMessages.cmake, which expects the
// compiler to refuse it with the message that names the missing member, and
// with no other message of the contract.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <ostream>
#include <variant>
#include <vector>

#include "chipkit/ChipModel.h"
#include "chipkit/PlexaChipModule.h"

namespace {

struct In {};
struct Out {};
struct Answer {};
struct Config {};

// A complete model family; each case takes one member away.
struct Family {
#if CONTRACT_CASE != 1
  using InputEvent = In;
  using OutputEvent = Out;
#endif
#if CONTRACT_CASE != 2
  using Configuration = Config;
#endif
#if CONTRACT_CASE != 3
  static constexpr const char* loggerName = "Family";
#endif
#if CONTRACT_CASE == 4
  static void validate(const Config&, std::ostream&);
#else
  static bool validate(const Config&, std::ostream&);
#endif
#if CONTRACT_CASE != 5
  static std::vector<In> translate(const Config&);
#endif
};

// A complete module codec that pairs read answers; each case takes one member
// away.
struct Codec {
  using InputEvent = In;
#if CONTRACT_CASE == 10
  using OutputEvent = std::variant<Out>;
#else
  using OutputEvent = std::variant<Out, Answer>;
#endif
  using ContextSensitiveEvent = Answer;
#if CONTRACT_CASE != 6
  static constexpr const char* loggerName = "Codec";
#endif
#if CONTRACT_CASE != 7
  static constexpr std::uint16_t routeWord = 64;
#endif
#if CONTRACT_CASE != 8
  static std::vector<chipkit::WordRun> encode(const std::vector<In>&);
#endif
#if CONTRACT_CASE != 9
  static void decode(const plexa::PacketBuffer&, std::vector<OutputEvent>&);
#endif
  static std::size_t eventCapacity(const plexa::PacketBuffer&);
#if CONTRACT_CASE != 11
  static bool expectAnswers(std::deque<In>&, bool, const std::vector<In>&);
#endif
  static OutputEvent resolveAnswer(const Answer&, std::deque<In>&);
};

}  // namespace

#if CONTRACT_CASE <= 5
std::size_t modelSize = sizeof(chipkit::ChipModel<Family>);
#else
std::size_t moduleSize = sizeof(chipkit::PlexaChipModule<Codec>);
#endif
