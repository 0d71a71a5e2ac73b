// The hang-up notice socket: whether a received notice is extension 2001's. It is exactly
// when "2001" first occurs at the third byte and no digit follows it.
#include <cstddef>
#include <cstdint>

#include <cctype>

#include "agentdesk/crm/dial_request.h"
#include "side_socket_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using agentdesk::crm::IsHangupNoticeFor;
  const QByteArray notice(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const bool mine = IsHangupNoticeFor(notice, QStringLiteral("2001"));
  const bool expected = notice.indexOf("2001") == 2 &&
                        (size == 6 || !std::isdigit(static_cast<unsigned char>(notice.at(6))));
  fuzz_Check(mine == expected);
  fuzz_Check(!IsHangupNoticeFor(notice, QString()));
  fuzz_CheckLogLine(agentdesk::crm::ShownBytes(notice));
  return 0;
}
