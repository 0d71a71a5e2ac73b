// The update server's version reply as the launcher reads it, and what it makes of the
// served version: a version goes into a file name and an address only when it is plain,
// and then the address stays in the package folder; the log shows it on one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/text_helpers.h"
#include "update_rules.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace agentupdate;
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const VersionReply reply = ParseVersionReply(200, body);
  Check(ParseVersionReply(0, body).failed());
  for (const QChar c : agentdesk::EscapedText(reply.version))
    Check(c.category() != QChar::Other_Control);
  if (!IsAcceptableVersionText(reply.version)) return 0;

  const QString file = SetupFileName(reply.version);
  Check(Delete_FolerName(file) == file);
  const QByteArray url = DownloadUrl(QStringLiteral("https://update.example"), kDownloadPort, file);
  const QByteArray folder = "https://update.example:5370/AgentDeskPkg/";
  Check(url.startsWith(folder));
  const QByteArray name = url.mid(folder.size());
  Check(!name.contains('/') && !name.contains('?') && !name.contains('#') && name != ".." &&
        name != ".");
  return 0;
}
