// The camera functions of the library layer: the coarse-fine bias word field
// by field, its parse, the camera information of a handle of another type,
// and the data get that waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "libcaer/Backend.h"
#include "libcaer/Cameras.h"
#include "libcaer/DeviceClasses.h"
#include "sim/helvo1/SimHelvo1Board.h"

namespace {

caer_bias_coarsefine bias(std::uint8_t coarse, std::uint8_t fine, bool enabled, bool sexN, bool typeNormal,
                          bool currentLevelNormal) {
  caer_bias_coarsefine value;
  value.coarseValue = coarse;
  value.fineValue = fine;
  value.enabled = enabled;
  value.sexN = sexN;
  value.typeNormal = typeNormal;
  value.currentLevelNormal = currentLevelNormal;
  return value;
}

struct BiasCase {
  const char* name;
  caer_bias_coarsefine bias;
  std::uint16_t word;
};

class CoarseFineWords : public testing::TestWithParam<BiasCase> {};

TEST_P(CoarseFineWords, PlaceEachFieldInItsBitsAndParseBack) {
  const auto& c = GetParam();
  EXPECT_EQ(caerBiasCoarseFineGenerate(c.bias), c.word);
  const auto parsed = caerBiasCoarseFineParse(c.word);
  EXPECT_EQ(parsed.coarseValue, c.bias.coarseValue);
  EXPECT_EQ(parsed.fineValue, c.bias.fineValue);
  EXPECT_EQ(parsed.enabled, c.bias.enabled);
  EXPECT_EQ(parsed.sexN, c.bias.sexN);
  EXPECT_EQ(parsed.typeNormal, c.bias.typeNormal);
  EXPECT_EQ(parsed.currentLevelNormal, c.bias.currentLevelNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CoarseFineWords,
    testing::Values(BiasCase{"Enabled", bias(0, 0, true, false, false, false), 0x0001},
                    BiasCase{"SexN", bias(0, 0, false, true, false, false), 0x0002},
                    BiasCase{"TypeNormal", bias(0, 0, false, false, true, false), 0x0004},
                    BiasCase{"CurrentLevelNormal", bias(0, 0, false, false, false, true), 0x0008},
                    BiasCase{"Fine", bias(0, 0xFF, false, false, false, false), 0x0FF0},
                    BiasCase{"Coarse", bias(7, 0, false, false, false, false), 0x7000},
                    BiasCase{"Photoreceptor", bias(2, 116, true, false, true, true), 0x274D},
                    BiasCase{"SourceFollower", bias(1, 33, true, false, true, true), 0x121D}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoarseFineWords, ACoarseValueWiderThanItsFieldIsRefused) {
  EXPECT_THROW(caerBiasCoarseFineGenerate(bias(8, 0, false, false, false, false)), std::invalid_argument);
}

TEST(CoarseFineWords, ParseIgnoresTheTopBit) {
  EXPECT_EQ(caerBiasCoarseFineParse(0x8000).coarseValue, 0);
  EXPECT_EQ(caerBiasCoarseFineParse(0xF000).coarseValue, 7);
}

TEST(CameraInfo, ANullHandleAnswersAllZero) {
  EXPECT_EQ(caerDavisInfoGet(nullptr).dvsSizeX, 0);
  EXPECT_EQ(caerDVXplorerInfoGet(nullptr).deviceString, nullptr);
}

TEST(CameraInfo, AnswersForItsOwnTypeOnlyAndKeepsEightSerialCharacters) {
  auto backend = std::make_shared<simcaer::SimCaerBackend>();
  backend->plugCamera(simcaer::CameraKind::DvXplorer, "ABCDEFGHIJ", 4, 6);
  libcaer::backend::install(backend);
  caerDeviceHandle handle = caerDeviceOpen(3, CAER_DEVICE_DVXPLORER, 0, 0, nullptr);
  ASSERT_NE(handle, nullptr);
  const auto dvx = caerDVXplorerInfoGet(handle);
  EXPECT_EQ(std::string(dvx.deviceSerialNumber), "ABCDEFGH");
  EXPECT_EQ(dvx.deviceID, 3);
  EXPECT_EQ(dvx.dvsSizeX, 640);
  EXPECT_EQ(dvx.dvsSizeY, 480);
  EXPECT_EQ(std::string(dvx.deviceString), "DVXplorer ID-3 SN-ABCDEFGHIJ [4:6]");
  const auto davis = caerDavisInfoGet(handle);
  EXPECT_EQ(davis.deviceString, nullptr);
  EXPECT_EQ(davis.dvsSizeX, 0);
  EXPECT_EQ(davis.deviceSerialNumber[0], '\0');
  caerDeviceClose(&handle);
  libcaer::backend::install(nullptr);
}

// A data get with the host's blocking data exchange set waits until a
// container is ready or acquisition ends, whichever thread ends it; a read
// that fails answers no container, and the device class raises for it.
class CameraDataGet : public testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<simcaer::SimCaerBackend>();
    camera = backend->plugCamera(simcaer::CameraKind::Davis346, "GET1", 2, 4);
    camera->playPatternOnStart(false);
    libcaer::backend::install(backend);
  }
  void TearDown() override { libcaer::backend::install(nullptr); }

  std::shared_ptr<simcaer::SimCaerBackend> backend;
  std::shared_ptr<simcaer::SimCamera> camera;
};

TEST_F(CameraDataGet, ABlockingGetWaitsForAContainer) {
  caerDeviceHandle handle = caerDeviceOpen(1, CAER_DEVICE_DAVIS, 0, 0, nullptr);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(caerDeviceDataStart(handle, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(
      caerDeviceConfigSet(handle, CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING, 1));
  caerEventPacketContainer got = nullptr;
  std::thread reader([&] { got = caerDeviceDataGet(handle); });
  camera->awaitWaitingGet();
  camera->emit({{1, {{(3U << 17) | (4U << 2), 77}}}});
  reader.join();
  ASSERT_NE(got, nullptr);
  libcaer::events::EventPacketContainer container(got);
  caerEventPacketContainerFree(got);
  ASSERT_EQ(container.size(), 1U);
  EXPECT_EQ(container.getEventPacket(0)->getEventType(), 1);
  EXPECT_EQ((*container.getEventPacket(0))[0].timestamp, 77);
  EXPECT_TRUE(caerDeviceDataStop(handle));
  EXPECT_TRUE(caerDeviceClose(&handle));
}

TEST_F(CameraDataGet, ABlockingGetReturnsNoneOnceAnotherThreadStopsAcquisition) {
  caerDeviceHandle handle = caerDeviceOpen(1, CAER_DEVICE_DAVIS, 0, 0, nullptr);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(caerDeviceDataStart(handle, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(
      caerDeviceConfigSet(handle, CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING, 1));
  caerEventPacketContainer got = nullptr;
  std::thread reader([&] { got = caerDeviceDataGet(handle); });
  camera->awaitWaitingGet();
  EXPECT_TRUE(caerDeviceDataStop(handle));
  reader.join();
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(caerDeviceClose(&handle));
}

TEST_F(CameraDataGet, AGetWithoutBlockingAnswersAtOnce) {
  caerDeviceHandle handle = caerDeviceOpen(1, CAER_DEVICE_DAVIS, 0, 0, nullptr);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(caerDeviceDataStart(handle, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(caerDeviceDataGet(handle), nullptr);
  EXPECT_TRUE(caerDeviceClose(&handle));
}

TEST_F(CameraDataGet, AFailedReadAnswersNoneAndTheDeviceClassRaises) {
  libcaer::devices::davis davis(1);
  davis.dataStart(nullptr, nullptr, nullptr, nullptr, nullptr);
  davis.configSet(CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING, 1);
  camera->emit({{1, {{1U, 1}}}});
  camera->failDataGets(1);
  try {
    davis.dataGet();
    ADD_FAILURE() << "the failed read did not raise";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "DAVIS346 ID-1 SN-GET1 [2:4]: failed to get data.");
  }
  EXPECT_NE(davis.dataGet(), nullptr) << "what was queued before comes after the fault";
  davis.dataStop();
}

}  // namespace
