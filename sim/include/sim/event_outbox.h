// The events waiting for the desktops, one queue per desktop connection (model session).
//
// The simulator never waits for a desktop: a desktop that does not take its events (it
// shows a modal message box, or hangs) holds up its own queue and nothing else, so the
// console and every other desktop go on at once.
//
// Events leave through an EventLink, which starts one event towards its desktop without
// waiting and says how it went:
//   kPosted    on its way; the link calls Acknowledged(session) once the desktop has
//              acknowledged it (or the event has failed). Until then the session's next
//              event stays queued: each desktop has at most one event in flight, as from a
//              server that waits for every acknowledgement, so a desktop never gets its next
//              event while its handler of the previous one still runs.
//   kDropped   could not be sent at all (logged); the next one may follow.
//   kBusy      cannot be taken now; it stays at the head of its queue for a later Pump.
//   kGone      the desktop has gone; its queue is dropped.
//
// Driven from one thread; the link is called only from inside Pump.
#pragma once

#include <cstddef>
#include <deque>
#include <map>

#include "sim/model.h"

namespace ctisim {

enum class LinkResult { kPosted, kDropped, kBusy, kGone };

class EventLink {
 public:
  virtual ~EventLink() = default;
  // Starts sending `event` to the desktop of event.session.
  virtual LinkResult Send(const Event& event) = 0;
};

class EventOutbox {
 public:
  // Appends an event to the queue of its session.
  void Push(Event event);
  // Starts, for every session without an event in flight, its queued events in order until
  // one is in flight, the link is busy or the queue is empty.
  void Pump(EventLink& link);
  // The event in flight to `session` has been acknowledged or has failed.
  void Acknowledged(int session);
  // The session's connection has gone: its queue is dropped.
  void Forget(int session);

  size_t Queued(int session) const;  // not started yet
  bool InFlight(int session) const;
  bool Idle() const { return queues_.empty(); }  // nothing queued or in flight anywhere

 private:
  struct Queue {
    std::deque<Event> events;
    bool inFlight = false;
  };
  std::map<int, Queue> queues_;  // only sessions with something queued or in flight
};

}  // namespace ctisim
