// The dial-request socket's stream: cut into requests, each read for extension 2001.
// Cutting the stream in two reads (at the place the first byte names) must give the same
// requests as reading it whole; a request read never puts a control character into a log
// line and dials only a number with a caller ID of digits.
#include <cstddef>
#include <cstdint>

#include "agentdesk/crm/dial_request.h"
#include "side_socket_checks.h"

namespace {

const agentdesk::TMyCollection& Services() {
  static const agentdesk::TMyCollection services = [] {
    agentdesk::TMyCollection s;
    agentdesk::TMyCollectionItem item;
    item.DnisNo = QStringLiteral("0215881234");
    item.DnisNo_Four = QStringLiteral("1234");
    item.ServiceNo = QStringLiteral("100");
    s.add(item);
    item.DnisNo = QStringLiteral("0215885678");
    item.DnisNo_Four = QStringLiteral("5678");
    item.ServiceNo = QStringLiteral("200");
    s.add(item);
    return s;
  }();
  return services;
}

void CheckRequest(const QByteArray& text) {
  const agentdesk::crm::DialRequest r =
      agentdesk::crm::DialRequestFor(text, QStringLiteral("2001"), Services());
  for (const QString& line : r.log) fuzz_CheckLogLine(line);
  fuzz_CheckLogLine(r.error);
  if (!r.dial) {
    fuzz_Check(r.number.isEmpty() && r.callerId.isEmpty());
    return;
  }
  fuzz_Check(!r.number.isEmpty());
  for (const QChar c : r.callerId) fuzz_Check(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using agentdesk::crm::SplitDialRequests;
  if (size == 0) return 0;
  const QByteArray stream(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
  const auto whole = SplitDialRequests(stream);
  fuzz_Check(stream.endsWith(whole.rest));
  for (const QByteArray& text : whole.texts) {
    fuzz_Check(!text.isEmpty());
    CheckRequest(text);
  }
  CheckRequest(whole.rest);

  // The same stream in two reads.
  const qsizetype cut = stream.isEmpty() ? 0 : data[0] % (stream.size() + 1);
  auto first = SplitDialRequests(stream.left(cut));
  const auto second = SplitDialRequests(first.rest + stream.mid(cut));
  first.texts += second.texts;
  fuzz_Check(first.texts == whole.texts);
  fuzz_Check(second.rest == whole.rest);
  return 0;
}
