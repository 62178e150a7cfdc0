#pragma once

// The serving half of a remote call: what happens to a Set or Call once the
// store has found the element it addresses. By the header's command it runs
// one method of the held object, walks an internal chain to a sub-object that
// the object holds, or reads or replaces the whole value a chain reached.
// Everything runs under the store lock on the thread that serves the request
// (for a request from another node, the thread that received it); answers
// are only put on the channel.
//
// A type is served as a class when its reflection lists methods, and as a
// property (a whole value read or replaced) otherwise.

#include <array>
#include <cstdint>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "enumnames/EnumNames.h"
#include "ruvex/MessageChannel.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/Serialization.h"
#include "ruvex/messages/PayloadReaders.h"

namespace ruvex {

namespace traits {
template <class T>
inline constexpr bool is_property_v = !HasMethods<std::remove_cv_t<T>>;
template <class R>
inline constexpr bool is_held_resource_v = std::is_lvalue_reference_v<R>;
}  // namespace traits

namespace invoker {

// Chains longer than this are refused: every link is served by recursion, and
// a hostile payload must not be able to exhaust the stack.
inline constexpr int maxChainDepth = 32;

template <class T>
void apply(MessageChannel& channel, T& object, messages::Header&& header, std::istream& stream, int depth = 0);

inline void answer(MessageChannel& channel, std::uint64_t replyNode, Bytes&& payload) {
  channel.send(messages::Response{replyNode, StoreCommand::response, std::move(payload)});
}

}  // namespace invoker

namespace detail {

template <class T, std::size_t I>
void invokeMethod(T& object, MessageChannel& channel, std::istream& stream) {
  const auto& method = std::get<I>(MetaFunctionHolder<T>::memberFuncs);
  using Method = std::remove_cvref_t<decltype(method)>;
  using R = typename Method::return_type;
  if constexpr (traits::is_held_resource_v<R>) {
    // A held resource is reached through a child element, never returned by
    // value: acknowledge without running the getter.
    [&]<class... Args>(FunctionParams<Args...>) { messages::deserializeArguments<Args...>(stream); }(
        typename Method::params{});
    auto [node, uuid] = messages::deserializeDestinationAndUUID(stream);
    invoker::answer(channel, node, serializeToBuffer(uuid));
  } else {
    auto [arguments, node, uuid] = messages::deserializePayload(typename Method::params{}, stream);
    if constexpr (std::is_void_v<R>) {
      method.invoke(object, std::move(arguments));
      invoker::answer(channel, node, serializeToBuffer(uuid));
    } else {
      const auto result = method.invoke(object, std::move(arguments));
      invoker::answer(channel, node, serializeToBuffer(uuid, result));
    }
  }
}

}  // namespace detail

// One handler per reflected method of T, indexed by the method's position.
template <class T>
struct MethodInvokerHolder {
  using Handler = void (*)(T&, MessageChannel&, std::istream&);
  static constexpr std::size_t size = traits::methodCount<T>();
  static constexpr std::array<Handler, size> MethodInvokerHolders =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Handler, size>{&detail::invokeMethod<T, I>...};
      }(std::make_index_sequence<size>{});
};

namespace invoker {

// One step of an internal chain: run getter `index` and apply the next header
// to the object it returns.
template <class T>
void internal(MessageChannel& channel, T& object, std::uint64_t index, std::istream& stream, int depth) {
  if (depth >= maxChainDepth) {
    throw std::runtime_error("Internal chain is deeper than " + std::to_string(maxChainDepth) + " links!");
  }
  visitAt(MetaFunctionHolder<T>::memberFuncs, index, [&](const auto& method) {
    using Method = std::remove_cvref_t<decltype(method)>;
    using R = typename Method::return_type;
    auto [arguments, next] = messages::deserializeInternal(typename Method::params{}, stream);
    if constexpr (traits::is_held_resource_v<R>) {
      using Held = std::remove_cvref_t<R>;
      // A property reached through a const getter is still replaced by a set.
      Held& held = const_cast<Held&>(method.invoke(object, std::move(arguments)));
      apply<Held>(channel, held, std::move(next), stream, depth + 1);
    } else {
      throw std::runtime_error(std::string("Method ") + method.name + " of " + registeredName<T>() +
                               " does not return a held resource!");
    }
  });
}

// The id of a get or set that addresses the whole value a chain reaches.
inline constexpr std::uint64_t wholeValue = std::numeric_limits<std::uint64_t>::max();

template <class T>
inline constexpr bool is_whole_value_serializable_v =
    cereal::traits::is_output_serializable<T, cereal::ComposablePortableBinaryOutputArchive>::value &&
    cereal::traits::is_input_serializable<T, cereal::ComposablePortableBinaryInputArchive>::value;

template <class T>
void apply(MessageChannel& channel, T& object, messages::Header&& header, std::istream& stream, int depth) {
  const auto refuse = [&] {
    throw std::runtime_error("Command " + std::to_string(static_cast<std::uint32_t>(header.command)) + " (" +
                             std::string(enumnames::enumName(header.command)) + ") is not served by " +
                             registeredName<T>() + "!");
  };
  // A get or set with a member index acts on that member of a reflected
  // record; with the whole-value index, or on a value without reflected
  // members, it acts on the whole value.
  const bool oneMember = traits::HasMembers<T> && header.id != wholeValue;
  switch (header.command) {
    case StoreCommand::get: {
      const auto [node, uuid] = messages::deserializeDestinationAndUUID(stream);
      if constexpr (traits::HasMembers<T>) {
        if (oneMember) {
          visitAt(MetaHolder<T>::members, header.id, [&, replyNode = node, &uuidText = uuid](const auto& member) {
            answer(channel, replyNode, serializeToBuffer(uuidText, member.ref(object)));
          });
          return;
        }
      }
      if constexpr (is_whole_value_serializable_v<T>) {
        answer(channel, node, serializeToBuffer(uuid, object));
        return;
      }
      refuse();
      return;
    }
    case StoreCommand::set:
      if constexpr (traits::HasMembers<T>) {
        if (oneMember) {
          visitAt(MetaHolder<T>::members, header.id, [&](const auto& member) {
            using Value = typename std::remove_cvref_t<decltype(member)>::value_type;
            member.set(object, deserializeElement<Value>(stream));
          });
          return;
        }
      }
      if constexpr (is_whole_value_serializable_v<T>) {
        object = deserializeElement<T>(stream);
        return;
      }
      refuse();
      return;
    case StoreCommand::internal:
      if constexpr (traits::HasMethods<T>) {
        internal(channel, object, header.id, stream, depth);
        return;
      }
      refuse();
      return;
    case StoreCommand::call:
      if constexpr (traits::HasMethods<T>) {
        const auto& handlers = MethodInvokerHolder<T>::MethodInvokerHolders;
        if (header.id >= handlers.size()) {
          throw std::runtime_error("Method index " + std::to_string(header.id) + " is out of range for " +
                                   registeredName<T>() + "!");
        }
        handlers[header.id](object, channel, stream);
        return;
      }
      refuse();
      return;
    default:
      refuse();
  }
}

}  // namespace invoker
}  // namespace ruvex
