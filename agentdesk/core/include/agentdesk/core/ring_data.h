// What a ring's database reads found, as the desk hands it on to the popup and the
// tests: the reads' results without the request's connection settings. Built once per
// ring from the lookup worker's result.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/ring_lookup.h"

namespace agentdesk {

struct RingData {
  quint64 ring = 0;       // the desk's number of the ring
  QString callId;         // the call that rang
  bool forPopup = false;  // read for the call's popup (else only for a program's record)
  bool callsRead = false;
  QVector<TodaysCall> calls;  // the customer's calls of the business day
  bool locationRead = false;
  bool locationFound = false;
  LocationRow location;
  // The message of each read that failed ("DB 연결 ERROR......SELECT_Call_Log", ...).
  QStringList failures;
};

RingData RingDataOf(const RingLookupResult& result);

}  // namespace agentdesk
