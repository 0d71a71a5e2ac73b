// The local command server's reading of what a program sends: the HTTP check on a
// stream's first bytes and the decision on one frame, then the reply frame built from it.
// A decision must agree with the frame it was made on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "agentdesk/crm/command_protocol.h"
#include "agentdesk/crm/crm_frame.h"

namespace {

const agentdesk::CrmCompanyTable& Companies() {
  static const agentdesk::CrmCompanyTable table = [] {
    agentdesk::CrmCompanyTable t;
    t.add({QStringLiteral("A001"), QStringLiteral("CRM one"), 1});
    t.add({QStringLiteral("B002"), QStringLiteral("CRM two"), 1});
    return t;
  }();
  return table;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace agentdesk::crm;
  const QByteArray frame(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (LooksLikeHttpRequest(frame)) Check(size >= 4 && frame.at(0) != '#');

  const CommandDecision d = DecideCommand(frame, Companies());
  const bool wellFormed =
      frame.startsWith('#') && frame.size() == kFrameLength && frame.endsWith('$');
  if (d.kind == CommandKind::Refused) {
    Check(d.result == "20" || d.result == "21" || d.result == "12" || d.result == "11");
    Check((d.result == "20") == !frame.startsWith('#'));
    if (d.result == "12" || d.result == "11") Check(wellFormed);
  } else {
    Check(wellFormed);
  }
  Check(d.company >= -1 && d.company < Companies().count());
  if (d.company >= 0) Check(frame.mid(5, 4) == Companies().entry(d.company).Code.toLatin1());

  if (!d.result.isEmpty()) {
    const QByteArray reply = ReplyFrame(CrmRequest(frame), d.result);
    Check(reply.startsWith('#') && reply.endsWith('$'));
    if (wellFormed) Check(reply.size() == kFrameLength);
  }
  return 0;
}
