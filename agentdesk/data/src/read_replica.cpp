/*
 * Routes reads either to a configured read replica or to the primary database, with one shared
 * record of the last write and of the replica's known state. read goes to the primary when no
 * replica is set, when a write happened within the allowed lag, or while a failed replica waits
 * for its recheck time. Otherwise it opens a fresh replica connection, checks the replica's
 * reported lag through usable and falls back to the primary when the replica is unreachable,
 * lagging or cannot report its lag. become records each finding, sets the recheck delay and logs
 * only changes of state.
 */
#include "agentdesk/data/read_replica.h"

#include "agentdesk/data/db_catalogue.h"
#include "common/log_file.h"

namespace agentdesk {
namespace {

// "host:port", as the log names the replica.
QString AddressOf(const ReadReplicaSettings& replica) {
  return replica.host + QLatin1Char(':') + QString::number(replica.port);
}

}  // namespace

ReadReplicaSettings ReadReplicaSettings::of(const AgentSession& session) {
  return {session.DBReadHost, session.DBReadPort, session.DBReadMaxLag};
}

ReadRoute::ReadRoute(const Clock& clock) : clock_(clock) {}

ReadRoute& ReadRoute::shared() {
  static ReadRoute route;
  return route;
}

// Each write is marked here so that reads within the next maxLagSeconds go to the primary and see
// it.
void ReadRoute::wrote() {
  std::lock_guard guard(mutex_);
  lastWrite_ = clock_.now();
}

DbOutcome ReadRoute::read(DbConnection& primary, const ReadReplicaSettings& replica,
                          const std::function<DbOutcome(DbConnection&)>& read) {
  if (replica.host.isEmpty()) return read(primary);
  {
    std::lock_guard guard(mutex_);
    const QDateTime now = clock_.now();
    const QString key = AddressOf(replica);
    if (key != replicaKey_) {  // another replica (the settings changed): nothing known of it
      replicaKey_ = key;
      state_ = State::Unknown;
    }
    // The replica holds the write at the latest once it is no further behind than allowed.
    if (lastWrite_.isValid() && lastWrite_.secsTo(now) <= replica.maxLagSeconds)
      return read(primary);
    // A replica found unreachable or lagging is not probed again until kRecheckSeconds after that
    // finding; a replica in the Unknown or Serving state is probed on every read.
    if ((state_ == State::Unreachable || state_ == State::Lagging) && now < recheckAfter_)
      return read(primary);
  }
  // The replica connection copies the primary's other settings and exists only for this one read.
  DbSettings settings = primary.settings();
  settings.host = replica.host;
  settings.port = replica.port;
  DbConnection db(settings);
  // usable runs outside the lock, so two reads at once may both probe the replica.
  if (!usable(db, replica)) return read(primary);
  return read(db);
}

bool ReadRoute::usable(DbConnection& db, const ReadReplicaSettings& replica) {
  if (!db.connect()) {
    become(State::Unreachable, replica, db.lastError());
    return false;
  }
  bool known = false;
  qint64 lag = 0;
  const DbOutcome outcome = RunQuery(db, sql::SelectReplicaLag, {}, [&](const DbRow& row) {
    // A NULL lag means the replica cannot say how far behind it is, and the check below treats
    // that as lagging.
    known = !row.isNull("lag");
    lag = row.integer("lag");
  });
  if (!outcome.ok()) {
    // A server-unreachable error counts as Unreachable and any other query error as Lagging; both
    // wait for the recheck delay.
    become(outcome.serverUnreachable ? State::Unreachable : State::Lagging, replica, outcome.error);
    db.disconnect();
    return false;
  }
  if (!known || lag > replica.maxLagSeconds) {
    become(State::Lagging, replica,
           known ? QStringLiteral("%1초 늦음").arg(lag) : QStringLiteral("복제 상태 모름"));
    db.disconnect();
    return false;
  }
  become(State::Serving, replica, {});
  return true;
}

void ReadRoute::become(State state, const ReadReplicaSettings& replica, const QString& why) {
  std::lock_guard guard(mutex_);
  // The recheck time is moved forward on every non-Serving report, even when the state is
  // unchanged, which pushes the next probe later.
  if (state != State::Serving) recheckAfter_ = clock_.now().addSecs(kRecheckSeconds);
  if (state == state_) return;
  const State before = state_;
  state_ = state;
  const QString where = AddressOf(replica);
  if (state == State::Serving) {
    // The first read on a replica is not news; coming back to it is.
    if (before != State::Unknown)
      WriteLogFile(0, QStringLiteral("읽기 DB 서버(%1)에서 다시 읽습니다").arg(where));
    return;
  }
  WriteLogFile(
      0,
      QStringLiteral("읽기 DB 서버(%1)를 쓸 수 없어 주 DB 서버에서 읽습니다: %2").arg(where, why));
}

}  // namespace agentdesk
