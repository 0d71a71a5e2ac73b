// The texts of the CTI host's two side sockets and what the desktop makes of them.
//
//   dial request (port 41530)  := B64M( B64M( item { 0x18 item } ) ) with CR LF pairs
//                                 anywhere (removed before decoding)
//   item                       := { blank } text         (leading blanks are dropped)
//   hang-up notice (port 41509) := any two characters, the extension, then the end or
//                                 anything but a digit
//
// The dial-request socket is a stream: the host writes its requests one after another,
// with nothing (or a CR LF pair) between them, and a read may hold several or part of
// one. A request ends where its encoding is closed: the text read so far decodes twice,
// each level encodes back to the same text, and one of the two levels ends in its
// padding "M" or a CR LF pair follows. A request whose two levels both come out
// unpadded (its decoded text a multiple of nine bytes long) cannot be told from the
// beginning of a longer one; the reader takes it when nothing follows for a moment.
//
// B64M is the desktop's Base64 (base64.h): the standard alphabet, "M" as the padding
// character. Item 0 of a dial request is the agent's extension; the items that follow
// are read by their count:
//
//   2 items: number                 (no caller ID)
//   3 items: caller ID, number
//   4 items: (unused), caller ID, number
//
// The caller ID keeps its digits only; it is then mapped by its length (a service's
// DNIS ending, a mobile prefix, ...) and the number is cut by its first character
// (DialRequestFor). The decoded bytes are CP949 text.
//
// Everything here is a pure function of its arguments: the threads that own the sockets
// call them and act on the result.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "agentdesk/data/agent_session.h"

namespace agentdesk::crm {

inline constexpr char kDialItemSeparator = 0x18;

// What a received dial request comes to.
struct DialRequest {
  bool dial = false;  // hand `number` and `callerId` to the main window (else both empty)
  QString number;
  QString callerId;  // digits; empty: the agent picks one in the make-call dialog
  QStringList log;   // daily-log lines, in order (peer text escaped)
  QString error;     // not empty: the text did not decode; what to show after the
                     // "[Tapi Socket]Socket Read ERROR..!!!!" of the on-screen log
};

// The stream read so far cut into requests: `texts` are the requests that ended, in
// order, CR LF pairs removed (a byte outside the Base64 alphabet, or a text grown past
// any request's length, ends an unreadable text of its own, for DialRequestFor to refuse); `rest`
// is what may still be the beginning of a request. Reading goes on with `rest` followed by the next
// bytes; when nothing more comes, `rest` is read as one text.
struct DialRequestTexts {
  QList<QByteArray> texts;
  QByteArray rest;
};
DialRequestTexts SplitDialRequests(const QByteArray& stream);

// The received text with every CR LF pair removed, decoded twice. nullopt when either
// stage is not a whole number of four-character groups of the Base64 alphabet (an
// empty text included): such a text is not the host's and is dropped.
std::optional<QByteArray> DecodeDialRequest(const QByteArray& received);

// The decoded text split at 0x18, blanks at the start of each item dropped.
QStringList DialRequestItems(const QString& decoded);

// The caller ID rules, by its length: 4 characters, or 8 not beginning with "1" or "0",
// become the ServiceNo of the first service whose DnisNo_Four equals the last four
// characters (empty when none does); longer than 8: "01..." kept, "09..." its last 8
// characters, "05..." and "06..." empty, anything else kept; any other length kept.
QString DialCallerId(const QString& callerId, const TMyCollection& services);

// The dial-number rules, by the first character (upper case): "G" loses four
// characters; "9" and "8" lose the first when shorter than 13 characters, else keep
// the last 11; anything else needs 13 characters or more, then keeps what follows the
// first "A", or else the last 11, which must begin with "010". nullopt when the number
// is refused. The rules' log lines (and the resulting number's own line) are appended
// to `log`.
std::optional<QString> DialNumberFor(const QString& item, QStringList* log);

// The whole reading of a received dial request for the agent at `extension`: decoded,
// item 0 compared with the extension (equal, not merely a prefix: "20011" is not
// "2001"; an empty extension matches nothing), the items read by their count (any
// other count logs "==> [Tapi] 분철: n" and drops the request), then the two rules.
// A request for another extension is dropped without a line.
DialRequest DialRequestFor(const QByteArray& received, const QString& extension,
                           const TMyCollection& services);

// Whether a hang-up notice is this extension's: the first occurrence of the extension
// in the received bytes starts at the third byte and is the whole number there, as item
// 0 of a dial request must equal the extension: the end of the text or a byte that is
// not a digit follows it ("HU20011" is not 2001's). An empty extension matches nothing.
bool IsHangupNoticeFor(const QByteArray& received, const QString& extension);

// Peer bytes as a log line shows them: read as CP949 text, control characters as "\xNN"
// (EscapedText), the rest unchanged.
QString ShownBytes(const QByteArray& cp949);

}  // namespace agentdesk::crm
