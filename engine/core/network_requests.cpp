// network_requests.cpp - requests 86 to 88: whether a drive or an open file
// is remote, and the retry setting of colliding accesses. They ask the
// system alone and touch no file of the engine's.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"
#include "engine/core/status.h"
#include "platform/dos/dos.h"

namespace engine {

uint16_t RequestDriveRemote(void* raw) {
  auto* pack = static_cast<RemotePack*>(raw);
  pack->sharing = dos::SharingInstalled();
  uint16_t attributes = 0;
  const Status status =
      dos::DriveAttributes(static_cast<uint8_t>(pack->number), &attributes);
  if (status != kOk) return FailPack(pack, status);
  pack->attribute = attributes;
  pack->remote = (attributes & 0x1000) != 0 ? 1 : 0;
  return kOk;
}

uint16_t RequestFileRemote(void* raw) {
  auto* pack = static_cast<RemotePack*>(raw);
  pack->sharing = dos::SharingInstalled();
  uint16_t information = 0;
  const Status status = dos::HandleInformation(pack->number, &information);
  if (status != kOk) return FailPack(pack, status);
  pack->attribute = information;
  pack->remote = (information & 0x8000) != 0 ? 1 : 0;
  return kOk;
}

uint16_t RequestSetRetries(void* raw) {
  const auto* pack = static_cast<RetriesPack*>(raw);
  const uint16_t retries = pack->setting == 0 ? 3 : pack->retries;
  const uint16_t delay =
      pack->setting == 0 || pack->delay == 0 ? 1 : pack->delay;
  const Status status = dos::SetSharingRetry(retries, delay);
  return status == kOk ? kOk : FailPack(raw, status);
}

}  // namespace engine
