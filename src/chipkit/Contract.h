#pragma once

// What a chip family gives the kit, checked by the compiler. Each concept below
// is one thing a family writes; `checkedModelFamily` and `checkedModuleCodec`
// assert them one by one, so that an incomplete family is told in its own
// words which member it lacks instead of meeting an error deep inside the
// kit's templates.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/AlternativeIndex.h"

// The packet side is named here only: a model header that checks its family
// must not pull the packet layer in.
namespace plexa {
struct PacketBuffer;
struct PacketView;
}  // namespace plexa

namespace chipkit {

struct WordRun;

// ---------------------------------------------------------------------------
// The model family: the traits of chipkit::ChipModel.
//   using InputEvent, OutputEvent, Configuration;
//   static constexpr const char* loggerName;
//   static bool validate(const Configuration&, std::ostream& report);
//   static std::vector<InputEvent> translate(const Configuration&);
// or, instead of translate, the `configure` hook of ChipModel.

template <class T>
concept NamesEvents = requires {
  typename T::InputEvent;
  typename T::OutputEvent;
};

template <class T>
concept NamesConfiguration = requires {
  typename T::Configuration;
};

template <class T>
concept NamesLogger = requires {
  { T::loggerName } -> std::convertible_to<const char*>;
};

template <class Family>
concept ValidatesConfiguration = NamesConfiguration<Family> &&
    requires(const typename Family::Configuration& config, std::ostream& report) {
  { Family::validate(config, report) } -> std::same_as<bool>;
};

template <class Family>
concept TranslatesConfiguration = NamesEvents<Family> && NamesConfiguration<Family> &&
    requires(const typename Family::Configuration& config) {
  { Family::translate(config) } -> std::same_as<std::vector<typename Family::InputEvent>>;
};

// A family that programs its chip in steps of its own gives a `configure` hook
// (see ChipModel) instead of a translation.
template <class Family>
concept ConfiguresItself = requires {
  &Family::configure;
};

template <class Family>
concept ModelFamily = NamesEvents<Family> && NamesConfiguration<Family> && NamesLogger<Family> &&
    ValidatesConfiguration<Family> &&(TranslatesConfiguration<Family> || ConfiguresItself<Family>);

namespace detail {

// One assertion per member, each naming it. Those that need the types are
// skipped while the types are missing, so that one omission gives one message.
template <class Family>
struct ModelFamilyCheck {
  static_assert(
      NamesEvents<Family>,
      "a model family needs `using InputEvent` and `using OutputEvent`: the events its device takes "
      "and gives");
  static_assert(NamesConfiguration<Family>,
                "a model family needs `using Configuration`: the record applyConfiguration takes");
  static_assert(
      NamesLogger<Family>,
      "a model family needs `static constexpr const char* loggerName`: the log category of its model");
  static_assert(!NamesConfiguration<Family> || ValidatesConfiguration<Family>,
                "a model family needs `static bool validate(const Configuration&, std::ostream& report)`");
  static_assert(!NamesEvents<Family> || !NamesConfiguration<Family> || TranslatesConfiguration<Family> ||
                    ConfiguresItself<Family>,
                "a model family needs `static std::vector<InputEvent> translate(const Configuration&)`, or a "
                "`configure` hook that writes a configuration itself");
  static constexpr bool value = ModelFamily<Family>;
};

}  // namespace detail

// True for a model family; for anything else, the assertions above fail first
// with the name of what is missing.
template <class Family>
inline constexpr bool checkedModelFamily = detail::ModelFamilyCheck<Family>::value;

// ---------------------------------------------------------------------------
// The module codec: the traits of chipkit::PlexaChipModule.
//   using InputEvent, OutputEvent;
//   static constexpr const char* loggerName;
//   static constexpr std::uint16_t routeWord;          the module's route packet
//   static std::vector<WordRun> encode(const std::vector<InputEvent>&);
//       refuses an event it cannot encode with std::invalid_argument;
//   static std::size_t eventCapacity(const plexa::PacketBuffer&);
//   static void decode(const plexa::PacketBuffer&, std::vector<OutputEvent>&);
//       appends the events of one received packet, nothing for one it ignores;
// optionally, the same for a packet where it lies:
//   static void decode(const plexa::PacketView&, std::vector<OutputEvent>&);
//       (or returning bool: whether the events appended may hold an answer,
//       false letting the read skip its pass over the batch for answers);
//   static std::size_t eventCapacity(const plexa::PacketView&);
// and, where the chip answers reads with bare values that the host pairs with
// the requests in the order these were sent:
//   using ContextSensitiveEvent;                       one of OutputEvent's alternatives
//   static bool expectAnswers(std::deque<InputEvent>& pending, bool readBack,
//                             const std::vector<InputEvent>& batch);
//   static OutputEvent resolveAnswer(const ContextSensitiveEvent&, std::deque<InputEvent>& pending);

template <class Codec>
concept NamesRouteWord = requires {
  requires std::same_as<std::remove_cv_t<decltype(Codec::routeWord)>, std::uint16_t>;
};

template <class Codec>
concept EncodesEvents = NamesEvents<Codec> &&
    requires(const std::vector<typename Codec::InputEvent>& events) {
  { Codec::encode(events) } -> std::same_as<std::vector<WordRun>>;
};

template <class Codec>
concept DecodesPackets = NamesEvents<Codec> &&
    requires(const plexa::PacketBuffer& packet, std::vector<typename Codec::OutputEvent>& events) {
  { Codec::eventCapacity(packet) } -> std::same_as<std::size_t>;
  Codec::decode(packet, events);
};

// Whether a codec decodes a packet where it lies, without a copy.
template <class Codec>
concept DecodesViews = requires(const plexa::PacketView& view,
                                std::vector<typename Codec::OutputEvent>& events) {
  Codec::decode(view, events);
};

// Whether a codec's chip answers read requests with bare values that the host
// pairs with the requests in the order these were sent.
template <class Codec>
concept PairsReadAnswers = requires {
  typename Codec::ContextSensitiveEvent;
};

template <class Codec>
concept AnswerIsAnOutputEvent = NamesEvents<Codec> && PairsReadAnswers<Codec> &&
    util::alternativeIndex<typename Codec::ContextSensitiveEvent, typename Codec::OutputEvent>
!= std::variant_npos;

template <class Codec>
concept PairsAnswersWithRequests = NamesEvents<Codec> && PairsReadAnswers<Codec> &&
    requires(std::deque<typename Codec::InputEvent>& pending, bool readBack,
             const std::vector<typename Codec::InputEvent>& batch,
             const typename Codec::ContextSensitiveEvent& answer) {
  { Codec::expectAnswers(pending, readBack, batch) } -> std::same_as<bool>;
  { Codec::resolveAnswer(answer, pending) } -> std::same_as<typename Codec::OutputEvent>;
};

template <class Codec>
concept ModuleCodec = NamesEvents<Codec> && NamesLogger<Codec> && NamesRouteWord<Codec> &&
    EncodesEvents<Codec> && DecodesPackets<Codec> &&
    (!PairsReadAnswers<Codec> || (AnswerIsAnOutputEvent<Codec> && PairsAnswersWithRequests<Codec>));

namespace detail {

template <class Codec>
struct ModuleCodecCheck {
  static_assert(
      NamesEvents<Codec>,
      "a module codec needs `using InputEvent` and `using OutputEvent`: the events its chip takes and "
      "gives");
  static_assert(
      NamesLogger<Codec>,
      "a module codec needs `static constexpr const char* loggerName`: the log category of its module");
  static_assert(NamesRouteWord<Codec>,
                "a module codec needs `static constexpr std::uint16_t routeWord`: the module's route packet");
  static_assert(
      !NamesEvents<Codec> || EncodesEvents<Codec>,
      "a module codec needs `static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>&)`");
  static_assert(
      !NamesEvents<Codec> || DecodesPackets<Codec>,
      "a module codec needs `static std::size_t eventCapacity(const plexa::PacketBuffer&)` and `static "
      "void decode(const plexa::PacketBuffer&, std::vector<OutputEvent>&)`");
  static_assert(
      !NamesEvents<Codec> || !PairsReadAnswers<Codec> || AnswerIsAnOutputEvent<Codec>,
      "a module codec's `ContextSensitiveEvent` must be one of the alternatives of its `OutputEvent`");
  static_assert(
      !NamesEvents<Codec> || !PairsReadAnswers<Codec> || PairsAnswersWithRequests<Codec>,
      "a module codec that names `ContextSensitiveEvent` needs `static bool "
      "expectAnswers(std::deque<InputEvent>& pending, bool readBack, const std::vector<InputEvent>&)` "
      "and `static OutputEvent resolveAnswer(const ContextSensitiveEvent&, std::deque<InputEvent>& "
      "pending)`");
  static constexpr bool value = ModuleCodec<Codec>;
};

}  // namespace detail

// True for a module codec; for anything else, the assertions above fail first
// with the name of what is missing.
template <class Codec>
inline constexpr bool checkedModuleCodec = detail::ModuleCodecCheck<Codec>::value;

}  // namespace chipkit
