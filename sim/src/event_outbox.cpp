/*
 * Keeps a FIFO of events for each session and hands them to an EventLink, with at most one posted
 * event per session waiting for its acknowledgement. Push appends an event. Pump sends each
 * queue's front events until the link is busy or gone, or posts one that must wait for
 * Acknowledged. A session with nothing queued and nothing in flight is removed, so an absent
 * session means idle.
 */
#include "sim/event_outbox.h"

#include <utility>

namespace ctisim {

void EventOutbox::Push(Event event) {
  const int session = event.session;
  queues_[session].events.push_back(std::move(event));
}

void EventOutbox::Pump(EventLink& link) {
  for (auto it = queues_.begin(); it != queues_.end();) {
    Queue& q = it->second;
    bool gone = false;
    while (!q.inFlight && !q.events.empty()) {
      const LinkResult r = link.Send(q.events.front());
      if (r == LinkResult::kBusy) break;
      if (r == LinkResult::kGone) {
        gone = true;
        break;
      }
      q.events.pop_front();
      // kPosted holds the session until Acknowledged; any other result that gets this far lets the
      // next event go at once.
      q.inFlight = r == LinkResult::kPosted;
    }
    if (gone || (!q.inFlight && q.events.empty())) {
      // A gone link discards the session's remaining events.
      it = queues_.erase(it);
    } else {
      ++it;
    }
  }
}

void EventOutbox::Acknowledged(int session) {
  const auto it = queues_.find(session);
  if (it == queues_.end()) return;
  it->second.inFlight = false;
  if (it->second.events.empty()) queues_.erase(it);
}

void EventOutbox::Forget(int session) { queues_.erase(session); }

size_t EventOutbox::Queued(int session) const {
  const auto it = queues_.find(session);
  return it == queues_.end() ? 0 : it->second.events.size();
}

bool EventOutbox::InFlight(int session) const {
  const auto it = queues_.find(session);
  return it != queues_.end() && it->second.inFlight;
}

}  // namespace ctisim
