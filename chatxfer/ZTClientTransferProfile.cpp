/*
 * Clamps the party's transfer size at each call, so later changes take effect.
 */
#include "chatxfer/ZTClientTransferProfile.h"

#include <algorithm>

uint32_t ZTClientTransferProfile::GetTransferChunkSize() const {
  return static_cast<uint32_t>(
      std::clamp(m_client.transfer_per_size, CZTClient::kMinTransferPerSize, CZTClient::kMaxTransferPerSize));
}
