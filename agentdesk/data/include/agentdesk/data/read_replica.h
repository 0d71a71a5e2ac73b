// Where the history windows' searches and the ring popup's calls of the day are read: a
// read replica of the call centre's database when the site has one (ServerInfo
// DB_READ_HOST, DB_READ_PORT), so that a full floor's reads leave the primary to the
// writes; the primary otherwise.
//
// A read goes to the replica only while the replica answers and is at most the allowed
// number of seconds (DB_READ_MAX_LAG) behind the primary: before each read the replica
// says its lag (pm62_replica_lag(), the age of the primary's heartbeat it holds). A
// replica that cannot be reached, or lags too far, is left alone for a while
// (kRecheckSeconds) and the reads go to the primary; the daily log says so once, and
// again once the replica is used again. Reads that must see what this desktop just wrote
// (a memo saved and read back) go to the primary: after wrote(), for the allowed lag.
//
// One route serves the whole program (shared()); it may be used from any thread.
#pragma once

#include <QString>

#include <functional>
#include <mutex>

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/db_connection.h"
#include "agentdesk/data/db_query.h"
#include "common/clock.h"

namespace agentdesk {

struct ReadReplicaSettings {
  QString host;  // empty: no replica
  int port = 0;
  int maxLagSeconds = 30;
  static ReadReplicaSettings of(const AgentSession& session);
};

class ReadRoute {
 public:
  static constexpr int kRecheckSeconds = 30;

  explicit ReadRoute(const Clock& clock = SystemClock());
  static ReadRoute& shared();

  // Runs `read` on a connection to the replica when it may serve the read (connected,
  // its lag checked), else on `primary`. `read` connects a connection that is not.
  DbOutcome read(DbConnection& primary, const ReadReplicaSettings& replica,
                 const std::function<DbOutcome(DbConnection&)>& read);
  // This desktop wrote to the primary: its reads go there for the replica's allowed lag.
  void wrote();

 private:
  enum class State { Unknown, Serving, Unreachable, Lagging };
  // Connects `db` to the replica and asks its lag; false (and the state, logged once)
  // when it may not serve now.
  bool usable(DbConnection& db, const ReadReplicaSettings& replica);
  void become(State state, const ReadReplicaSettings& replica, const QString& why);

  const Clock& clock_;
  std::mutex mutex_;
  State state_ = State::Unknown;
  QString replicaKey_;      // "host:port" the state is about
  QDateTime recheckAfter_;  // while unreachable or lagging
  QDateTime lastWrite_;     // of this desktop
};

}  // namespace agentdesk
