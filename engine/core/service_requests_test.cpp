// Requests 0 to 7 and 9.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using testing_support::EngineTest;

// Sends each request through Call and checks the result, the pack's output fields and the engine
// state behind them. The fixture supplies a started engine, so tests of a first init stop it
// beforehand. Break handling is observed through the process's real SIGINT and SIGQUIT handlers,
// which the tests save and put back because they outlive a single test.
class ServiceRequestsTest : public EngineTest {};

TEST_F(ServiceRequestsTest, InitReportsVersionsAndTheShutdownRoutine) {
  testing_support::StopEngine();
  InitPack init{};
  ASSERT_EQ(Call(init, OP_INIT), 0);
  EXPECT_GE(+init.dosversion, 0x031E);
  EXPECT_EQ(+init.version, 112);
  EXPECT_EQ(+init.one, 1);
  ASSERT_NE(+init.shutdown, nullptr);
  // Called through the pointer in the pack, the way a program would reach it.
  EXPECT_EQ(init.shutdown(), 0);
}

TEST_F(ServiceRequestsTest, SecondInitFailsWith234AndWritesNoOutput) {
  InitPack init{};
  // A marker value: finding it unchanged shows that the refused init wrote none of these fields.
  init.dosversion = init.version = init.one = 0xAAAA;
  EXPECT_EQ(Call(init, OP_INIT), ERR_ALREADY_STARTED);
  EXPECT_EQ(+init.stat, ERR_ALREADY_STARTED);
  EXPECT_EQ(+init.dosversion, 0xAAAA);
  EXPECT_EQ(+init.version, 0xAAAA);
  EXPECT_EQ(+init.one, 0xAAAA);
  EXPECT_EQ(+init.shutdown, nullptr);
}

TEST_F(ServiceRequestsTest, OldSystemLeavesTheEngineUnstartedAndRetryable) {
  testing_support::StopEngine();
  dos::seams::SetVersion(0x0314);  // DOS 3.20
  InitPack init{};
  EXPECT_EQ(Call(init, OP_INIT), ERR_SYSTEM_VERSION);
  // Any request other than init can show whether the engine started, because the dispatcher checks
  // that before the handler sees the handle.
  HandlePack close{};
  EXPECT_EQ(Call(close, OP_CLOSE_DATA), ERR_NOT_STARTED);
  // Exactly the lowest accepted version, so this also checks that the limit itself is allowed.
  dos::seams::SetVersion(0x031E);
  EXPECT_EQ(Call(init, OP_INIT), 0);
  EXPECT_EQ(+init.dosversion, 0x031E);
}

TEST_F(ServiceRequestsTest, ExitKeepsTheEngineStarted) {
  PackHeader exit_pack{};
  EXPECT_EQ(Call(exit_pack, OP_EXIT), 0);
  InitPack init{};
  EXPECT_EQ(Call(init, OP_INIT), ERR_ALREADY_STARTED);
  // Needs a started engine, so success here shows that exit did not stop it.
  MemoryPack memory{};
  EXPECT_EQ(Call(memory, OP_MEMORY), 0);
}

// Covers the registration alone; the routine itself runs when the test process ends normally.
TEST_F(ServiceRequestsTest, AtExitRegisters) {
  PackHeader pack{};
  EXPECT_EQ(Call(pack, OP_AT_EXIT), 0);
}

// Serves only as an address to recognise; no test raises the signal.
void ProgramHandler(int) {}

// A null new action makes sigaction report the current handler without changing it.
sighandler_t CurrentHandler(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler;
}

TEST_F(ServiceRequestsTest,
       BreakOffTwiceThenRestoreBringsBackTheProgramsHandlers) {
  struct sigaction mine {
  }, old_int{}, old_quit{};
  mine.sa_handler = ProgramHandler;
  sigaction(SIGINT, &mine, &old_int);
  sigaction(SIGQUIT, &mine, &old_quit);

  BreakPack pack{};
  pack.restore = 0;
  EXPECT_EQ(Call(pack, OP_BREAK), 0);
  EXPECT_NE(CurrentHandler(SIGINT), ProgramHandler);
  EXPECT_NE(CurrentHandler(SIGQUIT), ProgramHandler);
  EXPECT_EQ(Call(pack, OP_BREAK), 0);  // must not remember its own handler
  pack.restore = 1;
  EXPECT_EQ(Call(pack, OP_BREAK), 0);
  EXPECT_EQ(CurrentHandler(SIGINT), ProgramHandler);
  EXPECT_EQ(CurrentHandler(SIGQUIT), ProgramHandler);

  // A handler installed by someone else since is left alone by a restore.
  pack.restore = 0;
  EXPECT_EQ(Call(pack, OP_BREAK), 0);
  // Replaces SIGINT alone, so one restore has to skip that key and still put SIGQUIT back.
  struct sigaction other {};
  other.sa_handler = SIG_DFL;
  sigaction(SIGINT, &other, nullptr);
  pack.restore = 1;
  EXPECT_EQ(Call(pack, OP_BREAK), 0);
  EXPECT_EQ(CurrentHandler(SIGINT), SIG_DFL);
  EXPECT_EQ(CurrentHandler(SIGQUIT), ProgramHandler);

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
}

TEST_F(ServiceRequestsTest, ExitRestoresBreakHandling) {
  struct sigaction mine {
  }, old_int{};
  mine.sa_handler = ProgramHandler;
  sigaction(SIGINT, &mine, &old_int);
  // A zeroed pack has restore at 0, which asks for break handling to be switched off.
  BreakPack pack{};
  EXPECT_EQ(Call(pack, OP_BREAK), 0);
  PackHeader exit_pack{};
  EXPECT_EQ(Call(exit_pack, OP_EXIT), 0);
  EXPECT_EQ(CurrentHandler(SIGINT), ProgramHandler);
  sigaction(SIGINT, &old_int, nullptr);
}

TEST_F(ServiceRequestsTest, HandleInfoOnAHandleNotOpen) {
  // Runs from 0 to 65535, the ends of the 16-bit range, so handles far above any open file must
  // also be answered with KIND_NO_FILE. The handler returns before it sets filename, which
  // therefore stays null.
  for (uint16_t handle : {0, 7, 254, 255, 256, 65535}) {
    SCOPED_TRACE(handle);
    HandleInfoPack pack{};
    pack.handle = handle;
    EXPECT_EQ(Call(pack, OP_STAT_HANDLE), 0);
    EXPECT_EQ(+pack.kind, KIND_NO_FILE);
    EXPECT_EQ(+pack.filename, nullptr);
  }
}

TEST_F(ServiceRequestsTest, ExtendedErrorAfterAFailedOpen) {
  FilePack open{};
  open.filename = "no-such-file";
  open.mode = 0x02;
  // The request below reports the last failure, so no other call may come between them.
  ASSERT_EQ(Call(open, OP_FILE_OPEN), ERR_FILE_NOT_FOUND);
  ExtErrorPack error{};
  EXPECT_EQ(Call(error, OP_EXT_ERROR), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(+error.stat, ERR_FILE_NOT_FOUND);
  EXPECT_EQ(+error.errclass, 8);  // not found
  EXPECT_NE(+error.action, 0);
  EXPECT_NE(+error.locus, 0);
  EXPECT_EQ(error.errclass >> 8, 0);
}

TEST_F(ServiceRequestsTest, OptionsAreStoredAndZeroKeepsOptionB) {
  OptionsPack pack{};
  pack.hook = 1;
  pack.optiona = 7;
  // Zero leaves option_b alone, so the 0xB000 expected below is the value it held before this
  // request.
  pack.optionb = 0;
  EXPECT_EQ(Call(pack, OP_SET_OPTIONS), 0);
  EXPECT_TRUE(engine::Engine().hook);
  EXPECT_EQ(engine::Engine().option_a, 7);
  EXPECT_EQ(engine::Engine().option_b, 0xB000);
  pack.hook = 0;
  // A non-zero value does replace option_b, and hook goes back to false in the same call.
  pack.optionb = 9;
  EXPECT_EQ(Call(pack, OP_SET_OPTIONS), 0);
  EXPECT_FALSE(engine::Engine().hook);
  EXPECT_EQ(engine::Engine().option_b, 9);
  // Requests still run with the hook on.
  pack.hook = 1;
  EXPECT_EQ(Call(pack, OP_SET_OPTIONS), 0);
  MemoryPack memory{};
  EXPECT_EQ(Call(memory, OP_MEMORY), 0);
}

}  // namespace
