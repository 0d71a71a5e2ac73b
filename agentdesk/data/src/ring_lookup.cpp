#include "agentdesk/data/ring_lookup.h"

#include <QPointer>

#include "agentdesk/data/db_query.h"

namespace agentdesk {
namespace {

// The popup's messages of its two reads.
const char* const kCallsConnect = "DB 연결 ERROR......SELECT_Call_Log";
const char* const kCallsQuery = "사용자 검색  ERROR......SELECT_Call_Log";
const char* const kLocationConnect = "DB 연결 ERROR......SELECT_Dream_Join";
const char* const kLocationQuery = "SELECT_Dream_Join  ERROR......";

// Records a failed read's message; true when the connection is gone, so that the ring's
// other reads are skipped.
bool failed(const DbOutcome& outcome, const DbConnection& db, const char* connect,
            const char* query, RingLookupResult& result) {
  if (outcome.ok()) return false;
  result.failures << QString::fromUtf8(outcome.status == DbStatus::ConnectFailed ? connect : query);
  return !db.isConnected();
}

}  // namespace

RingLookupResult RunRingLookup(const RingLookupRequest& request) {
  RingLookupResult result;
  result.request = request;
  DbConnection db(request.settings);
  if (request.todaysCalls && !request.customer.isEmpty()) {
    // A replica may serve the calls; the location row was just written by the CTI side,
    // so it is read from the primary.
    const DbOutcome outcome =
        ReadRoute::shared().read(db, request.replica, [&](DbConnection& from) {
          return ReadTodaysCalls(from, request.dayStart, request.dayEnd, request.customer,
                                 request.companyId, &result.calls);
        });
    if (failed(outcome, db, kCallsConnect, kCallsQuery, result)) return result;
    result.callsRead = outcome.ok();
  }
  if (request.location) {
    const DbOutcome outcome =
        ReadLocationRows(db, request.callId, request.companyId, &result.location,
                         &result.locationRecord, &result.locationFound);
    if (failed(outcome, db, kLocationConnect, kLocationQuery, result)) return result;
    result.locationRead = outcome.ok();
  }
  return result;
}

struct RingLookupWorker::Job {
  RingLookupRequest request;
  QPointer<QObject> receiver;
  Done done;
};

RingLookupWorker::RingLookupWorker() : thread_([this] { run(); }) {}

RingLookupWorker::~RingLookupWorker() { stop(); }

void RingLookupWorker::setTimeouts(int connectSeconds, int readSeconds, int writeSeconds) {
  std::lock_guard guard(mutex_);
  connectSeconds_ = connectSeconds;
  readSeconds_ = readSeconds;
  writeSeconds_ = writeSeconds;
}

void RingLookupWorker::post(const RingLookupRequest& request, QObject* receiver, Done done) {
  std::lock_guard guard(mutex_);
  if (stopping_) return;
  Job job{request, receiver, std::move(done)};
  DbSettings& s = job.request.settings;
  if (connectSeconds_ > 0) s.connectTimeoutSeconds = connectSeconds_;
  if (readSeconds_ > 0) s.readTimeoutSeconds = readSeconds_;
  if (writeSeconds_ > 0) s.writeTimeoutSeconds = writeSeconds_;
  jobs_.push_back(std::move(job));
  wake_.notify_one();
}

void RingLookupWorker::stop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void RingLookupWorker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    RingLookupResult result = RunRingLookup(job.request);
    // The receiver is only looked at on its own thread, when the result arrives there.
    results_.post(
        [receiver = job.receiver, done = std::move(job.done), result = std::move(result)] {
          if (receiver != nullptr && done) done(result);
        });
  }
}

}  // namespace agentdesk
