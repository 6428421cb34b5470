// dos_seams.cpp - the test-only controls of the DOS services stand-in.
//
// Linked into the tests alone. Each setter arms the seams; Reset disarms
// them and puts every counter back to 0.
#include "platform/dos/dos_seams.h"

#include "platform/dos/dos_internal.h"

namespace dos::seams {

namespace {

// SeamCall, SeamWriteKeep, Version, Today and Environment ignore their injected answers until this
// flag is set. Cancelling with 0 still arms; only Reset clears the flag.
internal::SeamState& Armed() {
  internal::SeamState& s = internal::Layer().seams;
  s.armed = true;
  return s;
}

}  // namespace

// Replacing the whole record also drops pending kill points and the environment copy, so a span
// Environment() returned from that copy is no longer valid.
void Reset() {
  internal::Layer().seams = internal::SeamState{};
  (void)SetSharingRetry(3, 1);
}

// The relative n becomes an absolute call number: after 5 calls, n = 2 stores 7, which SeamCall
// matches once its own increment reaches 7, then clears. Each kind holds one pending failure, so a
// second request replaces the first.
void FailNth(Call kind, uint32_t n, Status status) {
  internal::SeamState& s = Armed();
  const int k = static_cast<int>(kind);
  s.fail_at[k] = n == 0 ? 0 : s.calls[k] + n;
  s.fail_status[k] = status;
}

// SeamWriteKeep compares this with the count SeamCall has already raised for the same write, and a
// keep of count or more shortens nothing.
void ShortWriteNth(uint32_t n, uint32_t keep) {
  internal::SeamState& s = Armed();
  s.short_write_at = n == 0 ? 0 : s.calls[static_cast<int>(Call::kWrite)] + n;
  s.short_write_keep = keep;
}

// Arming is not needed, since SeamCall tests kill_at before it looks at the armed flag.
void KillBeforeChange(uint32_t n) {
  internal::SeamState& s = internal::Layer().seams;
  s.kill_at = n == 0 ? 0 : s.changes + n;
}

uint32_t ChangeCount() { return internal::Layer().seams.changes; }

uint32_t HeldWritesSent() { return internal::Layer().seams.sends; }

void KillBeforeSend(uint32_t n) {
  internal::SeamState& s = internal::Layer().seams;
  s.kill_at_send = n == 0 ? 0 : s.sends + n;
}

uint32_t CallCount(Call kind) {
  return internal::Layer().seams.calls[static_cast<int>(kind)];
}

void UseLockHintFile(const char* path) { internal::UseHintFile(path); }

uint32_t LockProbeCount() { return internal::Layer().seams.lock_probes; }

// A handle that is not open also gives false.
bool IsRemote(uint16_t handle) {
  const internal::HandleEntry* entry = internal::OpenEntry(handle);
  return entry != nullptr && entry->remote;
}

void SetLargestFree(uint32_t bytes) {
  internal::SeamState& s = Armed();
  s.largest_free_capped = true;
  s.largest_free = bytes;
}

void FailAllocNth(uint32_t n, Status status) {
  internal::SeamState& s = Armed();
  s.fail_alloc_at = n == 0 ? 0 : s.allocs + n;
  s.fail_alloc_status = status;
}

void SetVersion(uint16_t version) {
  internal::SeamState& s = Armed();
  s.version_set = true;
  s.version = version;
}

void SetDate(Date date) {
  internal::SeamState& s = Armed();
  s.date_set = true;
  s.date = date;
}

// Environment() hands this block out unchanged, so it must carry its own closing zero byte.
void SetEnvironment(std::span<const char> block) {
  internal::SeamState& s = Armed();
  s.environment_set = true;
  s.environment.assign(block.begin(), block.end());
}

void SetCountry(uint16_t country, uint16_t codepage) {
  internal::SeamState& s = Armed();
  s.country_set = true;
  s.country = country;
  s.codepage = codepage;
}

void FailCountryInfo(Status status) { Armed().fail_country = status; }

void SetEnhancedMode(bool enhanced) { Armed().not_enhanced = !enhanced; }

void FailCollateTable(Status status) { Armed().fail_collate = status; }

void SetCollateAnswerShape(uint8_t info_id, uint16_t size) {
  internal::SeamState& s = Armed();
  s.collate_shape_set = true;
  s.collate_info_id = info_id;
  s.collate_size = size;
}

}  // namespace dos::seams
