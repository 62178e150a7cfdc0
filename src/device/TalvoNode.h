#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "ruvex/Meta.h"
#include "ruvex/RuvexNode.h"

// The hub node of the main module. Its store holds the device controller as
// "DeviceController" (object id 0) and every board opened on this host.
//
// The direct opens store their board under a fixed name, and each opens its
// board before the store is asked: a board this node holds already fails at
// its USB claim. The new board then takes the place of a board stored under
// the name that has gone (unplugged), so that the board plugged in again can
// be opened; another board while the stored one is still there is refused
// with the store's name-in-use error and destroyed.
class TalvoNode : public ruvex::RuvexNode<ruvex::Puller, ruvex::Publisher> {
 public:
  static constexpr std::uint64_t pollTimeoutMs = 100;

  TalvoNode(std::string senderEndpoint, std::string receiverEndpoint, std::uint64_t nodeId);

  std::pair<std::uint16_t, std::uint16_t> getHelvo2DevBoardVidAndPid() { return {0x151F, 0x012B}; }
  void openHelvo2DevBoard(std::uint32_t busNumber, std::uint32_t deviceAddress);
  std::pair<std::uint16_t, std::uint16_t> getHelvo2StackVidAndPid() { return {0x151F, 0x0130}; }
  void openHelvo2Stack(std::uint32_t busNumber, std::uint32_t deviceAddress, std::uint32_t numberOfChips);
  void openTarskTestboard(std::int32_t busNumber, std::int32_t deviceAddress);
  void openDevKit();
};

template <>
struct ruvex::MetaHolder<TalvoNode> {
  static constexpr auto constructors = std::make_tuple(constructor<std::string, std::string, std::uint64_t>(
      parameters("sender_endpoint", "receiver_endpoint", "node_id")));
};

template <>
struct ruvex::MetaFunctionHolder<TalvoNode> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("get_helvo2_dev_board_vid_and_pid", &TalvoNode::getHelvo2DevBoardVidAndPid),
                      method("open_helvo2_dev_board", &TalvoNode::openHelvo2DevBoard,
                             parameters("bus_number", "device_address")),
                      method("get_helvo2_stack_vid_and_pid", &TalvoNode::getHelvo2StackVidAndPid),
                      method("open_helvo2_stack", &TalvoNode::openHelvo2Stack,
                             parameters("bus_number", "device_address", "number_of_chips")),
                      method("open_tarsk_testboard", &TalvoNode::openTarskTestboard,
                             parameters("bus_number", "device_address")),
                      method("open_dev_kit", &TalvoNode::openDevKit));
};
