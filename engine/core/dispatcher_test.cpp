// The entry's checks: unused and out-of-range codes, requests before
// start-up, and the status word of accepted requests.
#include <gtest/gtest.h>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using testing_support::EngineTest;

class DispatcherTest : public EngineTest {};

TEST_F(DispatcherTest, UnusedAndOutOfRangeCodesAreRefusedWith211) {
  for (uint16_t code : {8, 18, 19, 28, 29, 37, 38, 39, 49, 59, 68, 79, 89, 99,
                        111, 200, 65535}) {
    SCOPED_TRACE(code);
    // An unused code must not touch the rest of the pack.
    AccessPack pack{};
    pack.handle = 0x1234;
    pack.recno = 0xDEADBEEF;
    EXPECT_EQ(Call(pack, code), ERR_BAD_FUNCTION);
    EXPECT_EQ(+pack.stat, ERR_BAD_FUNCTION);
    EXPECT_EQ(+pack.handle, 0x1234);
    EXPECT_EQ(+pack.recno, 0xDEADBEEFu);
    EXPECT_TRUE(engine::Engine().started);
  }
}

TEST_F(DispatcherTest, BeforeStartOnlyInitAndMemoryAreAccepted) {
  testing_support::StopEngine();
  MemoryPack memory{};
  EXPECT_EQ(Call(memory, OP_MEMORY), 0);
  EXPECT_EQ(memory.memsize % 16, 0u);
  EXPECT_LE(+memory.memsize, 983040u);

  for (uint16_t code :
       {OP_EXIT, OP_CLOSE_DATA, OP_SET_OPTIONS, OP_FILE_DELETE}) {
    SCOPED_TRACE(code);
    HandlePack pack{};
    EXPECT_EQ(Call(pack, code), ERR_NOT_STARTED);
    EXPECT_EQ(+pack.stat, ERR_NOT_STARTED);
  }
  // An out-of-range code is refused as such even before start-up.
  HandlePack pack{};
  EXPECT_EQ(Call(pack, 111), ERR_BAD_FUNCTION);
  EXPECT_FALSE(engine::Engine().started);
}

TEST_F(DispatcherTest, AcceptedRequestClearsAnOldStatus) {
  MemoryPack memory{};
  memory.stat = 222;
  EXPECT_EQ(Call(memory, OP_MEMORY), 0);
  EXPECT_EQ(+memory.stat, 0);
}

TEST_F(DispatcherTest, NullPackIsRefused) {
  EXPECT_EQ(EngineCall(nullptr), ERR_BAD_FUNCTION);
}

}  // namespace
