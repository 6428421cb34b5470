// dos_break.cpp - the Ctrl+Break and Ctrl+C vectors as signal dispositions.
//
// Ctrl+C is SIGINT, Ctrl+Break SIGQUIT. A vector holds a copy of the signal's
// struct sigaction, so a disposition read with GetBreakVector is put back
// exactly by SetBreakVector. The engine's own handler does nothing; it is
// installed with SA_RESTART so that no system call of the engine is cut off
// by the key.
#include <signal.h>

#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

namespace {

static_assert(sizeof(struct sigaction) <= sizeof(Vector::bytes),
              "a vector holds a whole signal disposition");

void DoNothing(int) {}

int SignalOf(BreakKey key) {
  return key == BreakKey::kCtrlC ? SIGINT : SIGQUIT;
}

void Store(const struct sigaction& action, Vector* vector) {
  std::memset(vector->bytes, 0, sizeof vector->bytes);
  std::memcpy(vector->bytes, &action, sizeof action);
}

struct sigaction Load(const Vector& vector) {
  struct sigaction action;
  std::memcpy(&action, vector.bytes, sizeof action);
  return action;
}

}  // namespace

void GetBreakVector(BreakKey key, Vector* vector) {
  struct sigaction action {};
  (void)sigaction(SignalOf(key), nullptr, &action);
  Store(action, vector);
}

void SetBreakVector(BreakKey key, const Vector& vector) {
  const struct sigaction action = Load(vector);
  (void)sigaction(SignalOf(key), &action, nullptr);
}

void IgnoringVector(Vector* vector) {
  struct sigaction action {};
  action.sa_handler = DoNothing;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  Store(action, vector);
}

bool IsIgnoringVector(const Vector& vector) {
  const struct sigaction action = Load(vector);
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == DoNothing;
}

}  // namespace dos
