// The location push: for services so marked, the call's location row goes by HTTPS POST
// to the location-push service ("CallMart"), one worker thread per qualifying ring.
//
//   POST https://<surl>/customers/<ANI>/location
//   Accept: application/json
//   Content-Type: application/json
//   auth: <auth_key>
//   <the call's 227-character location text, UTF-8>
//
// The host and key are read from the database anew for each push; the certificate and
// host name are always checked (a CA file may be named). Every outcome is logged to the
// daily log; nothing is retried and the agent is not told.
#pragma once

#include <QString>

#include <mutex>
#include <thread>
#include <vector>

#include "agentdesk/data/dm_mysql.h"

namespace agentdesk::crm {

// Where a push reads its values. Thread-safe.
class LocationSource {
 public:
  virtual ~LocationSource() = default;
  // The newest location text of the call; false when the call has none.
  virtual bool locationText(const QString& callId, QString* text) = 0;
  // The service's host and key, read again (the values of the last successful read when
  // this one finds nothing).
  virtual CallMartAuth callMartAuth() = 0;
};

// The database module's location row and credentials.
class DataModuleLocations final : public LocationSource {
 public:
  explicit DataModuleLocations(TdmMySql_PM62& dataModule) : dm_(dataModule) {}
  bool locationText(const QString& callId, QString* text) override;
  CallMartAuth callMartAuth() override;

 private:
  TdmMySql_PM62& dm_;
};

struct PushOptions {
  QString caFile;  // empty: the system's certificates
  long connectTimeoutMs = 10000;
  long readTimeoutMs = 30000;
};

// The push's address, or empty when `surl` is not a bare host (with an optional port):
// the host comes from the database and must not bring a path, a user or a query along.
QByteArray PushUrl(const QString& surl, const QString& ani);

// One push on the calling thread, its lines written to the daily log.
void PushLocation(LocationSource& source, const QString& callId, const QString& ani,
                  const PushOptions& options);

// The running pushes: each on a thread of its own; all are waited for when the program
// ends (or this object goes).
class LocationPushes {
 public:
  explicit LocationPushes(LocationSource& source) : source_(source) {}
  ~LocationPushes() { waitAll(); }
  LocationPushes(const LocationPushes&) = delete;
  LocationPushes& operator=(const LocationPushes&) = delete;

  // The call's ID and ANI are copied into the thread as it starts.
  void start(const QString& callId, const QString& ani, const PushOptions& options);
  // Joins every push. On the user-interface thread it keeps that thread's events flowing
  // meanwhile, so that a database message a push shows can be answered.
  void waitAll();

 private:
  struct Push {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reapFinished();

  LocationSource& source_;
  std::mutex mutex_;
  std::vector<Push> pushes_;
};

}  // namespace agentdesk::crm
