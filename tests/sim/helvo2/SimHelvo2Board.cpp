/*
 * Simulates a helvo2 board, either the dev board or the stack, as modules attached to a simulated
 * FPGA. Packets from the host reach onPacket, which sorts them by format, records them and passes
 * words, resets and events to the chips. What the chips answer to events goes back to the host,
 * while the send methods let a test produce board output directly. The mutex guards the records
 * and is released before a chip is called. The board is on the USB bus for exactly as long as its
 * SimHelvo2Board lives.
 */
#include "sim/helvo2/SimHelvo2Board.h"

#include "sim/SimModules.h"
#include "sim/usb/SimUsbBus.h"

namespace sim::helvo2 {

namespace {

constexpr std::uint8_t ChipModuleId = 1;
constexpr std::uint8_t DacModuleId = 2;

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (const auto word : words) putLe32(bytes, word);
  return bytes;
}

}  // namespace

// Format, extension and payload size together decide the kind of packet; one that fits no case
// only raises the malformed count.
void ChipInterfaceModule::onPacket(const SimPacket& packet, SimFpga& fpga) {
  if (packet.format == Ev32 && packet.extension == 1) {
    configurationWords(packet);
  } else if (packet.format == Ev32 && packet.extension == 0 && packet.payload.size() == 4) {
    const std::uint32_t word = le32(packet.payload, 0);
    // The low two bits are the reset type, the next eight the chip mask: 0x16 is type 2 for chips
    // 0 and 2 of a stack.
    const ResetPacket reset{word & 3, (word >> 2) & 0xFF};
    {
      std::lock_guard lock(mutex);
      resets.push(reset);
    }
    // The dev board's one chip is reset whatever the mask says.
    for (std::size_t i = 0; i < chips.size(); ++i) {
      if ((kind == BoardKind::DevBoard && i == 0) || (kind == BoardKind::Stack && ((reset.mask >> i) & 1))) {
        chips[i].reset(reset.type);
      }
    }
  } else if (packet.format == Config && packet.payload.size() == 4) {
    const std::uint16_t key = le16(packet.payload, 0);
    std::lock_guard lock(mutex);
    // The key's top four bits are kept apart from its lower twelve: 0x3005 is recorded as 3 and 5,
    // followed by the 16-bit value.
    configWrites.push({static_cast<std::uint32_t>(key >> 12), static_cast<std::uint32_t>(key & 0xFFF),
                       le16(packet.payload, 2)});
  } else if (packet.format == Raw) {
    eventPairs(packet, fpga);
  } else {
    std::lock_guard lock(mutex);
    ++malformed;
  }
}

void ChipInterfaceModule::configurationWords(const SimPacket& packet) {
  // A word is five bytes; on the stack a sixth byte follows with the chip index.
  const std::size_t unit = kind == BoardKind::DevBoard ? 5 : 6;
  {
    std::lock_guard lock(mutex);
    wordPackets.push(packet.payload.size());
    if (packet.payload.size() % unit != 0) ++malformed;
  }
  // Whole units are applied even when the size is wrong. Thirteen bytes on a dev board write two
  // words, drop three bytes and count as malformed once.
  for (std::size_t at = 0; at + unit <= packet.payload.size(); at += unit) {
    std::uint64_t word = 0;
    // Least significant byte first, so 01 02 00 00 00 is 0x201. The bytes are widened to 64 bits
    // because the last shift is by 32.
    for (std::size_t b = 0; b < 5; ++b) word |= std::uint64_t{packet.payload[at + b]} << (8 * b);
    const std::size_t chip = unit == 6 ? packet.payload[at + 5] : 0;
    if (chip < chips.size()) {
      chips[chip].write(word);
    } else {
      std::lock_guard lock(mutex);
      // Counted per unit, so one packet can add several.
      ++malformed;
    }
  }
}

void ChipInterfaceModule::eventPairs(const SimPacket& packet, SimFpga& fpga) {
  std::vector<std::uint8_t> answer;
  {
    std::lock_guard lock(mutex);
    eventPackets.push(packet.payload.size());
    if (packet.payload.size() % 8 != 0) ++malformed;
  }
  for (std::size_t at = 0; at + 8 <= packet.payload.size(); at += 8) {
    const std::uint32_t first = le32(packet.payload, at);
    const std::uint32_t second = le32(packet.payload, at + 4);
    // The stack takes the chip from bits 23-28 of the first word. That allows up to 63, hence the
    // range check below.
    const std::uint32_t chip = kind == BoardKind::DevBoard ? 0 : (first >> 23) & 63;
    {
      std::lock_guard lock(mutex);
      // Recorded before the range check, so an event for an absent chip still shows in
      // inputEvents, though nothing answers it.
      events.push({first >> 29, chip, first, second});
    }
    if (chip < chips.size()) {
      for (const auto word : chips[chip].input(first, second)) putLe32(answer, word);
    }
  }
  // The answers to all pairs of a packet travel together in one packet, in input order. If no chip
  // answers, nothing is sent.
  if (!answer.empty()) fpga.sendToHostLocked(SimPacket{ChipModuleId, Raw, 0, answer});
}

std::vector<ModuleConfigWrite> ChipInterfaceModule::moduleConfigWrites() const {
  std::lock_guard lock(mutex);
  return configWrites.latest();
}

std::vector<ResetPacket> ChipInterfaceModule::resetPackets() const {
  std::lock_guard lock(mutex);
  return resets.latest();
}

std::vector<InputEvent> ChipInterfaceModule::inputEvents() const {
  std::lock_guard lock(mutex);
  return events.latest();
}

std::vector<std::size_t> ChipInterfaceModule::wordPacketSizes() const {
  std::lock_guard lock(mutex);
  return wordPackets.latest();
}

std::vector<std::size_t> ChipInterfaceModule::eventPacketSizes() const {
  std::lock_guard lock(mutex);
  return eventPackets.latest();
}

std::size_t ChipInterfaceModule::malformedPackets() const {
  std::lock_guard lock(mutex);
  return malformed;
}

// Keeps the packets as they came, undecoded and unanswered.
void DacModule::onPacket(const SimPacket& packet, SimFpga&) {
  std::lock_guard lock(mutex);
  received.push(packet);
}

std::vector<SimPacket> DacModule::packets() const {
  std::lock_guard lock(mutex);
  return received.latest();
}

SimHelvo2Module::SimHelvo2Module(BoardKind kind, std::uint32_t fpgaBufferWords)
    : SimOpalKelly(kind == BoardKind::DevBoard ? "HELVO2DEV" : "HELVO2STACK",
                   kind == BoardKind::DevBoard ? DevBoardProduct : StackProduct, fpgaBufferWords),
      chipModule(kind, chips) {
  fpga().attach(ChipModuleId, chipModule);
  fpga().attach(DacModuleId, dacModule);
}

// Sends under the chip module's id; the extension is what distinguishes samples, firing rates and
// error packets.
void SimHelvo2Module::sendEv32(std::uint8_t extension, const std::vector<std::uint8_t>& bytes) {
  fpga().sendToHost(SimPacket{ChipModuleId, Ev32, extension, bytes});
}

void SimHelvo2Module::sendSadcSamples(const std::vector<std::uint32_t>& words) {
  sendEv32(7, bytesOf(words));
}

void SimHelvo2Module::sendFiringRates(const std::vector<std::uint32_t>& words) {
  sendEv32(170, bytesOf(words));
}

void SimHelvo2Module::sendErrorPacket(const std::vector<std::uint8_t>& bytes) { sendEv32(32, bytes); }

// Goes out in the same raw form as the chips' own answers in eventPairs, but without any input.
void SimHelvo2Module::sendOutputEvents(const std::vector<std::uint32_t>& words) {
  fpga().sendToHost(SimPacket{ChipModuleId, Raw, 0, bytesOf(words)});
}

SimHelvo2Board::SimHelvo2Board(BoardKind kind, std::uint32_t fpgaBufferWords)
    : okModule(usb::SimUsbBus::instance().plug(std::make_shared<SimHelvo2Module>(kind, fpgaBufferWords))) {}

SimHelvo2Board::~SimHelvo2Board() { usb::SimUsbBus::instance().unplug(*okModule); }

}  // namespace sim::helvo2
