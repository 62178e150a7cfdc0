/*
 * Translates between input and output events and the packets exchanged with the chip's FPGA
 * module. On the way out, Batch groups events into packets, and send records the SPI commands they
 * carry before queueing them. On the way in, drainReceived decodes each queued packet by its
 * format and link type, and SPI replies are matched to the oldest fitting recorded command. read
 * and checkCommunication both drain the same incoming queue, so the check sets aside the events it
 * meets for read to return later. Separate mutexes guard the pending commands, the read-out
 * decoder, the version promise and the held events.
 */
#include "zephin/devkit/PlexaModule.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "plexa/PacketBuilder.h"
#include "plexa/Plexa.h"
#include "vessa/Logger.h"
#include "zephin/event/OutputDecoding.h"
#include "zephin/registers/MemoryMap.h"

namespace zephin {

namespace {

constexpr std::uint16_t RouteWord = 64;

// Configuration addresses of the chip module.
constexpr std::uint16_t OperationModeAddress = 64;
constexpr std::uint16_t PowerAddress = 82;
constexpr std::uint16_t PowerOnValue = 3;
// Each range slot takes four configuration words: slot 0 starts at 112, slot 4 at 128 and ends at
// 131, directly before the enable mask at 132.
constexpr std::uint16_t ReadoutBase = 112;
constexpr std::uint16_t ReadoutStride = 4;
constexpr std::size_t ReadoutRangeSlots = 5;
constexpr std::uint16_t ReadoutEnableAddress = 132;
constexpr std::uint16_t TimestampLowAddress = 144;
constexpr std::uint16_t TimestampHighAddress = 145;
constexpr std::uint16_t TimestampLoadAddress = 146;
// The module's clock settings, written once at construction.
constexpr std::pair<std::uint16_t, std::uint16_t> ClockSettings[] = {{1, 0},  {2, 9},  {3, 1},
                                                                     {16, 0}, {17, 9}, {18, 1}};

// Action codes.
constexpr std::uint16_t DeassertResetAction = 0;
constexpr std::uint16_t AssertResetAction = 1;
constexpr std::uint16_t TriggerReadoutAction = 2;

constexpr std::size_t SpikeWordBytes = 8;
// A full spike packet therefore carries 32 * 8 = 256 bytes.
constexpr std::size_t SpikeWordsPerPacket = 32;

// Readout packets: the timestamp, then eight 16-bit values.
constexpr std::size_t ReadoutTimestampOffset = 4;
constexpr std::size_t ReadoutValuesOffset = 10;
constexpr std::size_t ReadoutValueCount = 8;
// Version answers: major, then minor.
constexpr std::size_t VersionOffset = 6;
constexpr event::Version ExpectedVersion{1, 0};

constexpr auto CheckTimeout = std::chrono::seconds(1);
constexpr auto CheckPoll = std::chrono::milliseconds(10);

const vessa::Logger& logger() {
  // Initialised at compile time, so logging does not depend on the order in which static objects
  // are constructed.
  static constinit const vessa::Logger category{"zephin::PlexaModule"};
  return category;
}

// Limits the size stated by the packet to what its buffer can hold. The decoders compare their
// offsets with this value before they index the payload.
std::uint64_t payloadSize(const plexa::PacketBuffer& packet) {
  return std::min<std::uint64_t>(packet.size, plexa::PacketBuffer::MaxPayloadBytes);
}

// Most significant byte first: 0x12, 0x34 gives 0x1234. It checks no bounds, so callers test the
// payload size beforehand.
std::uint16_t bigEndian16(const plexa::PacketBuffer& packet, std::size_t offset) {
  return static_cast<std::uint16_t>(packet.payload[offset] << 8 | packet.payload[offset + 1]);
}

// The spike words of a raw packet; a trailing part of a word counts as a word
// whose missing bytes are 0.
void decodeSpikes(const plexa::PacketBuffer& packet, std::vector<event::OutputEvent>& events) {
  const std::uint64_t size = payloadSize(packet);
  // A tail of four to seven bytes makes one more word: 12 bytes give two words, 11 bytes give one.
  for (std::uint64_t k = 0; k < (size + 4) / SpikeWordBytes; ++k) {
    std::uint64_t word = 0;
    for (std::uint64_t b = 0; b < SpikeWordBytes; ++b) {
      const std::uint64_t at = k * SpikeWordBytes + b;
      // Bytes are assembled least significant first; positions past the end leave their bits at 0.
      if (at < size) word |= std::uint64_t{packet.payload[at]} << (8 * b);
    }
    // The same layout that Batch uses for sending: neuron in the low byte, timestamp in the upper
    // 32 bits. Bits 8 to 31 are ignored here.
    events.push_back(
        event::Spike{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint32_t>(word >> 32)});
  }
}

std::optional<event::Version> decodeVersion(const plexa::PacketBuffer& packet) {
  // Two 16-bit numbers from offset 6 on need at least 10 bytes.
  if (payloadSize(packet) < VersionOffset + 4) return std::nullopt;
  return event::Version{bigEndian16(packet, VersionOffset), bigEndian16(packet, VersionOffset + 2)};
}

std::optional<event::Readout> decodeReadout(const plexa::PacketBuffer& packet) {
  // Eight values from offset 10 on need 10 + 16 = 26 bytes, which also covers the timestamp before
  // them. A shorter packet gives no event, not a partial one.
  if (payloadSize(packet) < ReadoutValuesOffset + 2 * ReadoutValueCount) return std::nullopt;
  event::Readout readout;
  readout.timestamp = ConstSpiPacketBufferAdapter(packet).readData(ReadoutTimestampOffset);
  for (std::size_t k = 0; k < ReadoutValueCount; ++k) {
    // The cast restores the sign: 0xFFFF becomes -1.
    readout.neuron_values.push_back(
        static_cast<std::int16_t>(bigEndian16(packet, ReadoutValuesOffset + 2 * k)));
  }
  return readout;
}

}  // namespace

// The packets of one write call, in event order: runs of one kind are packed
// together and flushed when the kind changes.
class PlexaModule::Batch {
 public:
  explicit Batch(std::uint8_t moduleId) : moduleId(moduleId) {}

  // Gives packets back to the pool when building the batch throws halfway. After take the list is
  // empty, so nothing is returned twice.
  ~Batch() {
    for (auto& outgoing : packets) plexa::Plexa::putPacketBuffer(std::move(outgoing.packet));
  }

  void add(const event::InputEvent& input) {
    // Overload resolution picks the private add for the concrete event. Each kind of input event
    // needs its own overload: without one, the event could convert back to InputEvent and call
    // this function again without end.
    std::visit([this](const auto& e) { add(e); }, input);
  }

  std::vector<Outgoing> take() {
    // Flushes whatever run is still open; without this the last events of a write would stay
    // behind.
    flush(EventType::None);
    return std::exchange(packets, {});
  }

 private:
  void add(const event::Spike& e) {
    // Neuron 3 at timestamp 5 becomes 0x0000000500000003. The event is stored before kind is
    // called, which is fine because kind spares the list of the new kind when it flushes.
    spikeWords.push_back(std::uint64_t{e.timestamp} << 32 | e.neuronId);
    kind(EventType::Spike);
  }
  void add(const event::WriteRegisterValue& e) { access(e.address, e.data); }
  void add(const event::ReadRegisterValue& e) { access(e.address); }
  void add(const event::WriteMemoryValue& e) { access(e.address, static_cast<std::uint32_t>(e.data)); }
  void add(const event::ReadMemoryValue& e) { access(e.address); }
  void add(const event::ReadMembranePotential& e) { neuronState(registers::VMEM + e.neuronId); }
  void add(const event::ReadSynapticCurrent& e) { neuronState(registers::ISYN + e.neuronId); }
  void add(const event::ReadReservoirSynapticCurrent2& e) { neuronState(registers::ISYN2 + e.neuronId); }
  void add(const event::ReadReservoirSpike& e) { neuronState(registers::SPIKE + e.neuronId); }
  void add(const event::TriggerProcessing&) {
    // Goes through the ordinary register writes, so it keeps its place among them and can share
    // their packets.
    access(registers::TRIGGER, registers::TRIGGER_PROCESSING_VALUE);
  }
  void add(const event::ReadVersion&) {
    // Open runs become packets first, so the version request stays behind the events written
    // before it.
    flush(EventType::None);
    lastKind = EventType::None;
    // The answer comes back as a Version event; nothing waits for it.
    packets.push_back(
        {generateLinkPacket(moduleId, {SpiCommand::Mode::Read, registers::VERSION, {0}}, LinkType::Version),
         std::nullopt});
  }
  void add(const event::TriggerReadout&) {
    // As for the version request, earlier events are packed first so that the trigger cannot
    // overtake them.
    flush(EventType::None);
    lastKind = EventType::None;
    packets.push_back({plexa::Plexa::getActionPacketBuffer(moduleId, TriggerReadoutAction), std::nullopt});
  }

  void access(std::uint32_t address, std::optional<std::uint32_t> value = std::nullopt) {
    // Tests whether a value was given, not what it is, so writing 0 is still a write.
    if (value) {
      accesses.addWrite(address, *value);
    } else {
      accesses.addRead(address);
    }
    kind(EventType::Access);
  }

  void neuronState(std::uint32_t address) {
    // Kept apart from other reads because the link type of the packet decides how its reply is
    // decoded.
    neuronStates.addRead(address);
    kind(EventType::NeuronState);
  }

  // Closes the previous run when the kind changes. Spike, spike, register write, spike gives three
  // runs, so the write stays between the spikes around it.
  void kind(EventType next) {
    if (next != lastKind) {
      flush(next);
      lastKind = next;
    }
  }

  // The kept kind already contains the event that started the new run, so its list must survive.
  // None keeps nothing and empties all three.
  void flush(EventType keep) {
    if (keep != EventType::Spike) flushSpikes();
    if (keep != EventType::Access) flushCommands(accesses, LinkType::Access);
    if (keep != EventType::NeuronState) flushCommands(neuronStates, LinkType::NeuronState);
  }

  void flushSpikes() {
    // Splits long runs: 70 words become packets of 32, 32 and 6. An empty list produces no packet.
    for (std::size_t start = 0; start < spikeWords.size(); start += SpikeWordsPerPacket) {
      auto packet = plexa::Plexa::getRawPacketBuffer(moduleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw);
      const std::size_t end = std::min(spikeWords.size(), start + SpikeWordsPerPacket);
      for (std::size_t k = start; k < end; ++k) packet->push_back(spikeWords[k], SpikeWordBytes);
      packet->prepToSend();
      packets.push_back({std::move(packet), std::nullopt});
    }
    spikeWords.clear();
  }

  void flushCommands(SpiAccumulator& accumulator, LinkType linkType) {
    for (auto& command : accumulator.takeCommands()) {
      // The packet has to be built before the next line moves the command away. Writes are
      // recorded as well as reads, since the matching of replies covers both.
      auto packet = generateLinkPacket(moduleId, command, linkType);
      packets.push_back({std::move(packet), Pending{linkType, std::move(command)}});
    }
  }

  std::uint8_t moduleId;
  std::vector<std::uint64_t> spikeWords;
  SpiAccumulator accesses;
  SpiAccumulator neuronStates;
  EventType lastKind = EventType::None;
  std::vector<Outgoing> packets;
};

// The route goes out before any configuration, and the reset comes last. The chip stays in reset
// until deassertReset is called.
PlexaModule::PlexaModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue,
                         std::function<void()> linkCheck)
    : port(moduleId, outgoingQueue, std::move(linkCheck)), outgoingQueue(outgoingQueue) {
  port.sendRoute(RouteWord);
  for (const auto& [address, value] : ClockSettings) port.sendConfig(address, value);
  assertReset();
}

std::size_t PlexaModule::pendingCommandCount() const {
  std::lock_guard lock(pendingMutex);
  return pendingCommands.size();
}

void PlexaModule::send(std::vector<Outgoing>& packets) {
  try {
    // Checked before anything is recorded or queued, so a failure leaves the pending commands as
    // they were.
    port.checkLink();
  } catch (...) {
    for (auto& outgoing : packets) plexa::Plexa::putPacketBuffer(std::move(outgoing.packet));
    throw;
  }
  std::lock_guard lock(pendingMutex);
  for (auto& outgoing : packets) {
    // Recorded before its packet is queued, so a fast reply cannot arrive ahead of its command.
    // Packets without a command, such as spikes and actions, leave no entry.
    if (outgoing.pending) pendingCommands.push_back(std::move(*outgoing.pending));
    outgoingQueue.enqueue(std::move(outgoing.packet));
  }
}

void PlexaModule::write(const std::vector<event::InputEvent>& events) {
  Batch batch(port.moduleId());
  for (const auto& e : events) batch.add(e);
  auto packets = batch.take();
  send(packets);
}

void PlexaModule::writeSpiRaw(const std::vector<std::uint8_t>& bytes) {
  // Checked before the packets are built, so a failure here leaves none to hand back to the pool.
  // Unlike write, this records no pending commands.
  port.checkLink();
  for (auto& packet : generateRawSpiPackets(port.moduleId(), bytes)) outgoingQueue.enqueue(std::move(packet));
}

void PlexaModule::powerOn() { port.sendConfig(PowerAddress, PowerOnValue); }

void PlexaModule::assertReset() { port.sendAction(AssertResetAction); }

void PlexaModule::deassertReset() { port.sendAction(DeassertResetAction); }

void PlexaModule::writeConfig(std::uint16_t address, std::uint16_t value) { port.sendConfig(address, value); }

void PlexaModule::setOperationMode(OperationMode mode) {
  port.sendConfig(OperationModeAddress, operationModeWord(mode));
}

// Sends the value as two 16-bit halves and then the load word, which must come last so that both
// halves are in place. 0x00012345 goes out as 0x2345, then 0x0001.
void PlexaModule::setTimestamp(std::uint32_t timestamp) {
  port.sendConfig(TimestampLowAddress, static_cast<std::uint16_t>(timestamp & 0xFFFF));
  port.sendConfig(TimestampHighAddress, static_cast<std::uint16_t>(timestamp >> 16));
  port.sendConfig(TimestampLoadAddress, 1);
}

void PlexaModule::setReadoutMemories(const std::vector<MemoryRange>& ranges) {
  // The module has room for five ranges; more would overwrite its enable mask.
  if (ranges.size() > ReadoutRangeSlots) {
    throw std::invalid_argument("The Zephin chip module reads out at most 5 memory ranges. Actual: " +
                                std::to_string(ranges.size()));
  }
  // Bit i enables slot i, so three ranges give 7. An empty list gives 0, which enables no slot.
  std::uint16_t mask = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const auto base = static_cast<std::uint16_t>(ReadoutBase + ReadoutStride * i);
    port.sendConfig(base, static_cast<std::uint16_t>(ranges[i].address & 0xFFFF));
    port.sendConfig(base + 1, static_cast<std::uint16_t>(ranges[i].address >> 16));
    port.sendConfig(base + 2, ranges[i].length);
    port.sendConfig(base + 3, 0);
    mask |= static_cast<std::uint16_t>(1u << i);
  }
  // Written after the slots, so a range is enabled once its address and length have been sent.
  port.sendConfig(ReadoutEnableAddress, mask);
  std::lock_guard lock(decoderMutex);
  // A fresh decoder starts at the first word of the first range; the place reached in the old
  // ranges is discarded.
  readoutDecoder.emplace(ranges);
}

std::vector<event::OutputEvent> PlexaModule::drainReceived() {
  std::vector<event::OutputEvent> events;
  plexa::drainQueue(port.incoming(),
                    [&](const plexa::PacketBuffer& packet) { decodePacket(packet, events); });
  return events;
}

bool PlexaModule::notifyOnOutput(std::function<void()> notice) {
  {
    std::lock_guard lock(heldMutex);
    // A copy is kept here because the original is moved into the queue below. Both sources of
    // output, the queue and the held events, need the notice.
    heldNotice = notice;
  }
  port.incoming().setEnqueueNotice(std::move(notice));
  return true;
}

std::vector<event::OutputEvent> PlexaModule::read() {
  std::vector<event::OutputEvent> events;
  {
    std::lock_guard lock(heldMutex);
    // Held events were received earlier than anything still queued, so they go first. The swap
    // also empties the store, so they are returned once.
    events.swap(heldEvents);
  }
  auto received = drainReceived();
  events.insert(events.end(), std::make_move_iterator(received.begin()),
                std::make_move_iterator(received.end()));
  // What came before the board went is still returned; the call after raises.
  if (events.empty()) port.checkLink();
  return events;
}

void PlexaModule::decodePacket(const plexa::PacketBuffer& packet, std::vector<event::OutputEvent>& events) {
  const auto format = static_cast<plexa::PktFmt>(packet.format());
  // The top byte of the header holds the extension format. Packets that are neither raw nor link
  // packets are ignored.
  const auto extension = static_cast<plexa::HdrExtFmt>(packet.header >> 24);
  if (format == plexa::PktFmt::Raw) {
    decodeSpikes(packet, events);
  } else if (format == plexa::PktFmt::Ev32 && extension == plexa::HdrExtFmt::Link) {
    decodeLinkPacket(packet, events);
  }
}

void PlexaModule::decodeLinkPacket(const plexa::PacketBuffer& packet,
                                   std::vector<event::OutputEvent>& events) {
  if (payloadSize(packet) < InstructionOffset) return;
  // Low byte first, unlike the version numbers and readout values, which are big-endian.
  const auto linkType =
      static_cast<LinkType>(packet.payload[LinkTypeOffset] | packet.payload[LinkTypeOffset + 1] << 8);
  switch (linkType) {
    case LinkType::Access:
    case LinkType::NeuronState:
      decodeReply(packet, linkType, events);
      break;
    case LinkType::Readout:
      if (auto readout = decodeReadout(packet)) events.emplace_back(std::move(*readout));
      break;
    case LinkType::MemoryReadout: {
      // Held while decoding because setReadoutMemories may replace the decoder from another
      // thread. Until that has been called there is no decoder, and these packets give no events.
      std::lock_guard lock(decoderMutex);
      if (readoutDecoder) readoutDecoder->appendDecodedEvents(packet, events);
      break;
    }
    case LinkType::Version:
      if (auto version = decodeVersion(packet)) events.emplace_back(*version);
      break;
    case LinkType::CommunicationCheck:
      if (auto version = decodeVersion(packet)) {
        std::lock_guard lock(versionMutex);
        // Empty when no check is waiting, for example when the answer comes after the timeout.
        // Resetting after set_value matters because a second answer would otherwise make set_value
        // throw.
        if (versionPromise) {
          versionPromise->set_value(*version);
          versionPromise.reset();
        }
      }
      break;
    default:
      break;
  }
}

auto PlexaModule::takeAnsweredCommand(const plexa::PacketBuffer& packet, LinkType linkType)
    -> std::optional<Pending> {
  const auto header = readLinkHeader(packet);
  std::lock_guard lock(pendingMutex);
  // Stays at the end when the header cannot be read or has another link type, so those cases share
  // the warning below.
  auto answered = pendingCommands.end();
  if (header && header->linkType == linkType) {
    answered = std::find_if(pendingCommands.begin(), pendingCommands.end(), [&](const Pending& pending) {
      return pending.linkType == linkType && answers(*header, pending.command);
    });
  }
  if (answered == pendingCommands.end()) {
    logger().warn("SPI reply of link type %u answers no pending command; dropped",
                  static_cast<unsigned>(linkType));
    return std::nullopt;
  }
  // The board answers in the order the commands went out: the commands before
  // this one lost their replies and will never be answered.
  const auto lost = answered - pendingCommands.begin();
  if (lost > 0) logger().warn("%ld SPI replies lost; their commands are dropped", static_cast<long>(lost));
  // Moved out before the erase, which invalidates the iterator.
  Pending pending = std::move(*answered);
  pendingCommands.erase(pendingCommands.begin(), answered + 1);
  return pending;
}

void PlexaModule::decodeReply(const plexa::PacketBuffer& packet, LinkType linkType,
                              std::vector<event::OutputEvent>& events) {
  // Taken before the check for writes, so a write's reply also removes its command from the
  // pending list, though it yields no event.
  const auto pending = takeAnsweredCommand(packet, linkType);
  if (!pending || pending->command.mode == SpiCommand::Mode::Write) return;
  const auto& command = pending->command;
  const std::size_t first = dataOffset(command.startAddress);
  const std::uint64_t size = payloadSize(packet);
  const ConstSpiPacketBufferAdapter spi(packet);
  // Stops at the words requested or the whole words present, whichever is fewer. If four words
  // were requested and 10 data bytes arrived, two are decoded.
  for (std::size_t i = 0; i < command.data.size() && first + 4 * i + 4 <= size; ++i) {
    const std::uint32_t address = command.startAddress + static_cast<std::uint32_t>(i);
    const std::uint32_t word = spi.readData(first + 4 * i);
    if (linkType == LinkType::NeuronState) {
      events.push_back(event::decodeNeuronState(address, word));
    } else if (command.startAddress < ExtendedAddressStart) {
      events.emplace_back(event::RegisterValue{static_cast<std::uint8_t>(address), word});
    } else {
      events.emplace_back(event::MemoryValue{address, event::memoryValue(address, word)});
    }
  }
}

bool PlexaModule::checkCommunication() {
  // One check at a time, because there is a single version promise.
  std::lock_guard check(checkMutex);
  std::future<event::Version> answer;
  {
    std::lock_guard lock(versionMutex);
    // In place before the request is sent, so even an immediate answer finds it. It also replaces
    // a promise left behind by a check whose send threw.
    versionPromise.emplace();
    answer = versionPromise->get_future();
  }
  Outgoing request{generateLinkPacket(port.moduleId(), {SpiCommand::Mode::Read, registers::VERSION, {0}},
                                      LinkType::CommunicationCheck),
                   std::nullopt};
  std::vector<Outgoing> packets;
  packets.push_back(std::move(request));
  send(packets);
  const auto deadline = std::chrono::steady_clock::now() + CheckTimeout;
  std::optional<event::Version> version;
  while (std::chrono::steady_clock::now() < deadline) {
    // What arrives meanwhile is output like any other: keep it for read.
    auto received = drainReceived();
    if (!received.empty()) {
      std::lock_guard lock(heldMutex);
      heldEvents.insert(heldEvents.end(), std::make_move_iterator(received.begin()),
                        std::make_move_iterator(received.end()));
      // Runs with heldMutex locked, so the notice must not call read or notifyOnOutput itself;
      // waking another thread is fine.
      if (heldNotice) heldNotice();
    }
    // The answer comes through the same queue, so the loop alternates between draining it and
    // waiting up to 10 ms. A concurrent read may also decode the answer, which this wait then
    // notices.
    if (answer.wait_for(CheckPoll) == std::future_status::ready) {
      version = answer.get();
      break;
    }
  }
  {
    std::lock_guard lock(versionMutex);
    // After a timeout this withdraws the promise, so a late answer is ignored.
    versionPromise.reset();
  }
  // An empty version, left by a timeout, compares unequal and gives false.
  return version == ExpectedVersion;
}

}  // namespace zephin
