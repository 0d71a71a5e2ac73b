// The database reads of a ring: the customer's calls of the business day for the ring
// popup, and the call's location row for the popup's location panel and for the "ext10"
// program's record. They run on a worker thread, one connection per ring, so that a slow
// or silent database never holds the user-interface thread (which also runs the CTI
// control's events); the result goes back to the thread that asked.
//
// One ring's reads share the connection: when it cannot be made (or a read loses it) the
// remaining reads are skipped, so that a silent database costs one time-out per ring, not
// one per read. Nothing here shows a message; the result carries the texts the popup
// shows in itself.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/db_connection.h"
#include "agentdesk/data/read_replica.h"
#include "agentdesk/data/ui_handoff.h"

namespace agentdesk {

struct RingLookupRequest {
  quint64 ring = 0;        // the asking side's number of the ring (its results are told apart)
  bool forPopup = false;   // the reads fill the call's ring popup
  bool forRecord = false;  // the location row is also wanted for a program's record
  DbSettings settings;
  ReadReplicaSettings replica;  // where today's calls may be read; the location row is not
  QString companyId;
  QString callId;
  // Today's calls of the customer (digits; empty: none asked) between the two times.
  bool todaysCalls = false;
  QString customer;
  QString dayStart;
  QString dayEnd;
  // The call's location row.
  bool location = false;
};

struct RingLookupResult {
  RingLookupRequest request;
  bool callsRead = false;
  QVector<TodaysCall> calls;
  bool locationRead = false;
  bool locationFound = false;
  LocationRow location;    // the last row read (the popup's)
  QString locationRecord;  // the first (newest) row as the location record
  // The message of each read that failed ("DB 연결 ERROR......SELECT_Call_Log", ...).
  QStringList failures;
};

// The reads of one request on a connection of its own, on the calling thread.
RingLookupResult RunRingLookup(const RingLookupRequest& request);

// A thread that runs the requests one after the other and hands each result to the
// thread that created the worker (the user-interface thread), where `done` runs unless
// its receiver, an object of that thread, is gone by then. The worker thread itself
// touches no object of the receiver.
// stop() (also the destructor) drops the requests not started, waits for the running one
// (bounded by the connection's time-outs) and joins the thread.
class RingLookupWorker {
 public:
  RingLookupWorker();
  ~RingLookupWorker();
  RingLookupWorker(const RingLookupWorker&) = delete;
  RingLookupWorker& operator=(const RingLookupWorker&) = delete;

  // Time-outs (seconds) put into every request's settings; 0 keeps the request's own.
  // For tests that need a silent database to give up quickly.
  void setTimeouts(int connectSeconds, int readSeconds, int writeSeconds);

  using Done = std::function<void(const RingLookupResult&)>;
  // Queues the request. Ignored after stop().
  void post(const RingLookupRequest& request, QObject* receiver, Done done);
  void stop();

 private:
  struct Job;
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  int connectSeconds_ = 0;
  int readSeconds_ = 0;
  int writeSeconds_ = 0;
  UiHandOff results_;  // before the thread, which uses it
  std::thread thread_;
};

}  // namespace agentdesk
