/*
 * Flattens a ring lookup result into RingData, copying the request's ring, call ID and popup flag
 * alongside the call, location and failure results.
 */
#include "agentdesk/core/ring_data.h"

namespace agentdesk {

RingData RingDataOf(const RingLookupResult& result) {
  RingData data;
  data.ring = result.request.ring;
  data.callId = result.request.callId;
  data.forPopup = result.request.forPopup;
  data.callsRead = result.callsRead;
  data.calls = result.calls;
  data.locationRead = result.locationRead;
  data.locationFound = result.locationFound;
  data.location = result.location;
  data.failures = result.failures;
  return data;
}

}  // namespace agentdesk
