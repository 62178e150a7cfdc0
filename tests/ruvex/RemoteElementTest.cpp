/*
 * Checks what remote proxies put on a node's channel, down to the bytes, with no node running.
 * Elements, members, methods and class proxies write to the fixture's channel, and the test takes
 * each message out and compares its header and payload. Since nobody answers, blocking calls are
 * cut off by short time limits and their messages read afterwards. Type mismatches, and the
 * building of proxies, must leave the channel empty.
 */
#include <gtest/gtest.h>

#include "ruvex/BoxedPtr.h"
#include "ruvex/remote/Class.h"
#include "support/Hex.h"
#include "support/Requests.h"
#include "support/ServedTypes.h"

using testsupport::hex;
using testsupport::operator+;
using testsupport::headerBytes;
using ruvex::Bytes;
using ruvex::FunctionParams;
using ruvex::MessageChannel;
using ruvex::StoreCommand;
using ruvex::StoreRef;
using ruvex::TimeLimits;
namespace messages = ruvex::messages;
namespace traits = ruvex::traits;
using ruvex::remote::Class;
using ruvex::remote::Element;
using RemoteMethod = ruvex::remote::MemberFunction;
using RemoteMember = ruvex::remote::Member;
namespace idx = testtypes::index;

namespace {

// What a proxy put on its node's channel; nothing is served here.
struct RemoteElementTest : ::testing::Test {
  MessageChannel channel;
  const StoreRef root{1, 4};
  // Built from the channel and the root reference, so it has to be declared after both.
  Element element{channel, root};

  // Takes the next message without waiting. An empty channel records a failure and gives a default
  // Call, so the test goes on; a message of another kind makes std::get throw.
  messages::Call takeCall() {
    auto message = channel.tryReceive();
    EXPECT_TRUE(message && std::holds_alternative<messages::Call>(*message));
    return message ? std::get<messages::Call>(std::move(*message)) : messages::Call{};
  }
  messages::Set takeSet() {
    auto message = channel.tryReceive();
    EXPECT_TRUE(message && std::holds_alternative<messages::Set>(*message));
    return message ? std::get<messages::Set>(std::move(*message)) : messages::Set{};
  }
  // Handlers that take the answer alone: no error callback, no deadline.
  static ruvex::remote::ResponseHandlers answeredBy(messages::ResponseCallback onAnswer) {
    ruvex::remote::ResponseHandlers handlers;
    handlers.onAnswer = std::move(onAnswer);
    return handlers;
  }
};

TEST_F(RemoteElementTest, RootElementSendsRequestsUnchanged) {
  // A root element adds no chain: the member's index 2 goes into the header, and the payload is
  // the plain little-endian i32.
  RemoteMember remoteMember(element, traits::getTypeInfo<std::int32_t>(), 2);
  remoteMember.set<std::int32_t>(7);
  const auto set = takeSet();
  EXPECT_EQ(set.header, (messages::Header{0, root, StoreCommand::set, 2}));
  EXPECT_EQ(set.buffer, hex("07 00 00 00"));

  messages::Call call;
  call.header = {0, root, StoreCommand::get, 5};
  // send must overwrite this callback with onAnswer; if it survived, the manual call below would
  // run FAIL.
  call.callback = [](std::stringstream&) { FAIL() << "replaced by the handlers' callback"; };
  bool answered = false;
  element.send(std::move(call), answeredBy([&](std::stringstream&) { answered = true; }));
  auto sent = takeCall();
  EXPECT_EQ(sent.header, (messages::Header{0, root, StoreCommand::get, 5}));
  EXPECT_TRUE(sent.buffer.empty());
  std::stringstream unused;
  // Stands in for the arrival of an answer, which nothing here would deliver.
  sent.callback(unused);
  EXPECT_TRUE(answered);
}

TEST_F(RemoteElementTest, ChildElementsFoldTheirChainInFrontOfTheRequest) {
  const messages::Header get5{0, root, StoreCommand::get, 5};
  struct Case {
    const char* what;
    Element child;
    messages::Header firstHeader;
    Bytes payloadBeforeRequest;
  };
  const Element child3(element, 3, std::tuple<>{});
  // The first getter moves into the outer header, and its arguments open the payload. Headers of
  // deeper getters follow, then the header of the request itself. For the grandchild, the outer
  // header names getter 3 and the payload is the header of getter 6 followed by that of get 5.
  const std::vector<Case> cases = {
      {"getter 3 without arguments", child3, {1, root, StoreCommand::internal, 3}, {}},
      {"getter 3 with the u8 2", Element(element, 3, std::tuple<std::uint8_t>{2}),
       {1, root, StoreCommand::internal, 3}, hex("02")},
      {"grandchild through getters 3 then 6", Element(child3, 6, std::tuple<>{}),
       {1, root, StoreCommand::internal, 3}, headerBytes({1, root, StoreCommand::internal, 6})},
  };
  for (const auto& c : cases) {
    messages::Call get;
    get.header = get5;
    c.child.send(std::move(get), answeredBy([](std::stringstream&) {}));
    const auto call = takeCall();
    EXPECT_EQ(call.header, c.firstHeader) << c.what;
    EXPECT_EQ(call.buffer, c.payloadBeforeRequest + headerBytes(get5)) << c.what;
    EXPECT_TRUE(call.callback) << c.what;
    // A child has no reference of its own: it is addressed by its root's reference and the chain
    // of getters.
    EXPECT_EQ(c.child.getReference(), root) << c.what;
  }
}

TEST_F(RemoteElementTest, SetThroughAChildTravelsAsACallWithoutCallback) {
  const Element child(element, 3, std::tuple<>{});
  RemoteMember remoteMember(child, traits::getTypeInfo<std::uint16_t>(), 1);
  remoteMember.set<std::uint16_t>(0x0102);
  // takeCall also proves the kind: the chain needs an internal step in front, so the set is
  // wrapped in a Call with its own header and the bytes 02 01 inside. No callback is set, because
  // a set waits for no answer.
  const auto call = takeCall();
  EXPECT_EQ(call.header, (messages::Header{1, root, StoreCommand::internal, 3}));
  EXPECT_EQ(call.buffer, headerBytes({0, root, StoreCommand::set, 1}) + hex("02 01"));
  EXPECT_FALSE(call.callback);
}

TEST_F(RemoteElementTest, CopiesSendAlikeAndMovedFromElementsSendAsRoots) {
  Element child(element, 3, std::tuple<>{});
  const Element copy = child;
  const Element moved = std::move(child);
  // The sending order matters, since the messages are taken out in the same order below: copy,
  // moved, then the moved-from child. Using the moved-from element is deliberate, as it has to
  // drop its chain and keep its root.
  for (const Element* e : std::initializer_list<const Element*>{&copy, &moved, &child}) {
    messages::Call get;
    get.header = {0, root, StoreCommand::get, 0};
    e->send(std::move(get), {});
  }
  const auto fromCopy = takeCall();
  const auto fromMoved = takeCall();
  EXPECT_EQ(fromCopy.header, fromMoved.header);
  EXPECT_EQ(fromCopy.buffer, fromMoved.buffer);
  EXPECT_EQ(takeCall().header.command, StoreCommand::get) << "the moved-from element is a root again";
}

TEST_F(RemoteElementTest, StoreRefTextIsUnsignedDecimal) {
  // The largest id must print as an unsigned number, not as -1.
  EXPECT_EQ((StoreRef{~0ull, 0}.str()), "ruvex::StoreRef{ storeId = 18446744073709551615, objId = 0}");
}

TEST_F(RemoteElementTest, MemberTypeMismatchSendsNothing) {
  // int and unsigned int have the same meta value, 983048, so the names alone tell them apart
  // here.
  RemoteMember remoteMember(element, traits::getTypeInfo<unsigned int>(), 2);
  EXPECT_EQ(remoteMember(), "ruvex::remote::Member{ type = ruvex::traits::TypeInfo {name = unsigned int, meta = 983048}, "
                      "id = 2, ref = ruvex::StoreRef{ storeId = 1, objId = 4}}");
  try {
    remoteMember.get<int>();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Type mismatch in setting member. Member = " + remoteMember() +
                  ", provided =  ruvex::traits::TypeInfo {name = int, meta = 983048} was provided.");
  }
  EXPECT_THROW(remoteMember.set<int>(1), std::runtime_error);
  // Covers both the get and the set above: the type check comes before anything is sent.
  EXPECT_FALSE(channel.tryReceive());
}

struct Signature {
  void voidOfConstString(const std::string&) {}
};

TEST_F(RemoteElementTest, MethodSignatureMismatchNamesBothSides) {
  // The recorded parameter is const std::string& and the call names std::string. The match is
  // exact, so even this difference, which C++ would convert silently, is refused with both
  // signatures in the text.
  const RemoteMethod method(element, traits::getTypeInfo<void>(),
                              traits::getTypeInfo<FunctionParams<const std::string&>>(), 3);
  try {
    method.invoke<void, std::string>("abc");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Type mismatch in member function invokation.\n"
              "This = ruvex::remote::MemberFunction{ return = ruvex::traits::TypeInfo {name = void, meta = 65538}, "
              "param = ruvex::traits::TypeInfo {name = ruvex::FunctionParams<const std::basic_string<char> &>, "
              "meta = 1573120}, id = 3, ref = ruvex::StoreRef{ storeId = 1, objId = 4}}.\n"
              "Given return = ruvex::traits::TypeInfo {name = void, meta = 65538}.\n"
              "Given param = ruvex::traits::TypeInfo {name = ruvex::FunctionParams<std::basic_string<char>>, "
              "meta = 1573120}.\n");
  }
  EXPECT_THROW((RemoteMethod(element, {}, {}, 0).rtcheck<void, FunctionParams<>>()), std::runtime_error)
      << "an entry without records matches nothing";
  EXPECT_FALSE(channel.tryReceive());
}

// Puts short time limits in place for one test.
struct ShortLimits {
  // This initialiser runs before the constructor's body, so it saves the limits before they are
  // replaced. The destructor restores them even if the test leaves by an exception.
  TimeLimits saved = ruvex::timeLimits();
  explicit ShortLimits(std::chrono::milliseconds limit) { ruvex::setTimeLimits({limit, limit, limit}); }
  ~ShortLimits() { ruvex::setTimeLimits(saved); }
};

struct Arguments {
  void a(const std::string&) {}
};

TEST_F(RemoteElementTest, InvokeEncodesArgumentsBackToBackAndTimesOut) {
  const ShortLimits limits(std::chrono::milliseconds(20));
  // invoke sends its message first and then waits for an answer that never comes. After the
  // timeout the message is still in the channel, and its payload is what the checks compare.
  const auto payloadOf = [&](auto&& invoke) {
    try {
      invoke();
      ADD_FAILURE() << "nobody answers here";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "RPC timeout!");
    }
    return takeCall().buffer;
  };
  const RemoteMethod ofString(element, traits::getTypeInfo<void>(), traits::getTypeInfo<FunctionParams<std::string>>(), 0);
  // A string is its length as eight bytes, here 3, followed by its characters.
  EXPECT_EQ(payloadOf([&] { ofString.invoke<void, std::string>("abc"); }),
            hex("03 00 00 00 00 00 00 00 61 62 63"));
  const RemoteMethod ofBytes(element, traits::getTypeInfo<void>(),
                               traits::getTypeInfo<FunctionParams<std::uint8_t, std::uint16_t>>(), 1);
  // There is no padding between arguments: the u8 01 is followed directly by the u16 0x0203 as 03
  // 02.
  EXPECT_EQ(payloadOf([&] { ofBytes.invoke<void, std::uint8_t, std::uint16_t>(1, 0x0203); }), hex("01 03 02"));
  const RemoteMethod ofNothing(element, traits::getTypeInfo<bool>(), traits::getTypeInfo<FunctionParams<>>(), 2);
  EXPECT_TRUE(payloadOf([&] { ofNothing.invoke<bool>(); }).empty());
  const RemoteMethod ofLongDouble(element, traits::getTypeInfo<void>(),
                                    traits::getTypeInfo<FunctionParams<unsigned long, double>>(), 3);
  EXPECT_EQ(payloadOf([&] { ofLongDouble.invoke<void, unsigned long, double>(1, 1.0); }),
            hex("01 00 00 00 00 00 00 00  00 00 00 00 00 00 f0 3f"));
}

TEST_F(RemoteElementTest, PropertyFormReturnsAWholeValueMemberAndSendsNothing) {
  const RemoteMethod getter(element, traits::getTypeInfo<const std::vector<double>&>(),
                              traits::getTypeInfo<FunctionParams<>>(), 6);
  // A reference as result type does not call the getter. It yields a Member whose path runs
  // through getter 6 and which stands for the value as a whole.
  const RemoteMember values = getter.invoke<const std::vector<double>&>();
  EXPECT_FALSE(channel.tryReceive());
  EXPECT_EQ(values.index(), RemoteMember::wholeValue);
  // const and the reference are stripped from the recorded type, so the set below matches with a
  // plain vector.
  EXPECT_EQ(values.typeInfo(), traits::getTypeInfo<std::vector<double>>());
  values.set(std::vector<double>{1.0});
  const auto call = takeCall();
  EXPECT_EQ(call.header, (messages::Header{1, root, StoreCommand::internal, 6}));
  // wholeValue travels as the member index ~0, which no table position takes, behind the getter's
  // header.
  EXPECT_EQ(call.buffer, headerBytes({0, root, StoreCommand::set, ~0ull}) + ruvex::serializeToBuffer(std::vector<double>{1.0}));
}

TEST_F(RemoteElementTest, ClassProxyNumbersMembersAndMethodsByTablePosition) {
  const Class<ruvex::BoxedPtr> box(channel, root);
  // Members and methods are numbered separately, each from 0, so address and isValid share the
  // number 0.
  EXPECT_EQ(box.members.at("address").index(), 0u);
  EXPECT_EQ(box.members.at("pid").index(), 1u);
  EXPECT_EQ(box.members.at("type").index(), 2u);
  EXPECT_EQ(box.memberFunctions.at("isValid").id(), 0u);
  EXPECT_EQ(box.members.at("type").typeInfo(), traits::getTypeInfo<std::string>());
  EXPECT_FALSE(channel.tryReceive());
}

struct Twice {
  int a = 0;
  int b = 0;
  int f() { return 1; }
  int g() { return 2; }
};

}  // namespace

// A template of ruvex cannot be specialised inside the unnamed namespace, so that one is closed
// above and opened again below.
template <>
struct ruvex::MetaHolder<Twice> {
  // Position 1 repeats the name of position 0 but points at another field, so the index shows
  // which entry was kept.
  static constexpr auto members =
      std::make_tuple(member("a", &Twice::a), member("a", &Twice::b), member("b", &Twice::b));
};
template <>
struct ruvex::MetaFunctionHolder<Twice> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("f", &Twice::f), method("f", &Twice::g), method("g", &Twice::g));
};

namespace {

TEST_F(RemoteElementTest, ANameDeclaredTwiceKeepsItsFirstEntry) {
  const Class<Twice> twice(channel, root);
  EXPECT_EQ(twice.members.size(), 2u);
  EXPECT_EQ(twice.members.at("a").index(), 0u);
  // b keeps its table position 2 although the proxy lists two members. Closing the gap would give
  // index 1, which is the repeated a entry.
  EXPECT_EQ(twice.members.at("b").index(), 2u);
  EXPECT_EQ(twice.memberFunctions.at("f").id(), 0u);
  EXPECT_EQ(twice.memberFunctions.at("g").id(), 2u);
}

}  // namespace
