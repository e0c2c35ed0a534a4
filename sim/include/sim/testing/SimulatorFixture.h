// A GoogleTest fixture for tests against the simulator: a fresh emulation, COM, the sample store and the
// registered OEAPI classes; helpers to create OEAPI objects through COM.
#pragma once

#include <gtest/gtest.h>
#include <oeapi/Contract.h>
#include <winapi.h>
#include <winsim/control.h>

#include <memory>
#include <string>

#include "qp/com/com.h"
#include "sim/EventRecorder.h"
#include "sim/Simulator.h"

namespace sim::testing {

class SimulatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    simulator = std::make_unique<Simulator>();
    simulator->LoadStore(std::string(QP_SIM_SAMPLES) + "/store.json");
    simulator->RegisterClassObjects();
  }
  void TearDown() override {
    simulator.reset();
    CoUninitialize();
  }

  template <class I>
  qp::com::ComPtr<I> Create(const CLSID& clsid) {
    qp::com::ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), object.put_void()), S_OK);
    return object;
  }
  qp::com::ComPtr<oeapi::IOEAPIObj> CreateMain() { return Create<oeapi::IOEAPIObj>(oeapi::CLSID_OEAPIObj); }
  qp::com::ComPtr<oeapi::IOEFolderManager> CreateFolderManager() {
    return Create<oeapi::IOEFolderManager>(oeapi::CLSID_OEFolderManager);
  }

  std::unique_ptr<Simulator> simulator;
};

}  // namespace sim::testing
