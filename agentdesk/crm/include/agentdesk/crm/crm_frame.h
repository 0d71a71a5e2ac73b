// The 77-byte frame the desktop and the customer-management programs on the same PC
// exchange: call records sent to them over UDP, their requests to the local command
// server and its replies over TCP. All fields are ASCII, left to right:
//
//   frame   = "#" code company text result fieldA fieldB fieldC "$"
//   code    = 4 bytes     (record or request code, "2601", "9000", ...)
//   company = 4 bytes     (the program's company code; blanks in records)
//   text    = 20 bytes    (reserved; blanks in records)
//   result  = 2 bytes     ("00" in a call record; the outcome in replies)
//   fieldA/B/C = 15 bytes (numbers, left-aligned, blank-filled)
//
// Records are built the way printf builds them: a value longer than its field is not
// cut, the record then grows and the following fields move right.
#pragma once

#include <QByteArray>
#include <QString>

namespace agentdesk::crm {

inline constexpr int kFrameLength = 77;
inline constexpr int kLocationTextLength = 227;

// Record codes.
inline constexpr char kCallRecordCode[] = "2601";
inline constexpr char kPopupRecordCode[] = "2602";
inline constexpr char kLocationResultCode[] = "8112";

// "#%4s%4s%20s00%-15s%-15s%-15s$" with `code`, two empty values and the digits of the
// three numbers.
QByteArray CallRecord(const QByteArray& code, const QString& ani, const QString& dnis,
                      const QString& serviceNo);
// The call record with the call's location text (CP949 bytes, normally 227 of them)
// right-aligned in 227 bytes before the end mark: 304 bytes.
QByteArray LocationCallRecord(const QString& ani, const QString& dnis, const QString& serviceNo,
                              const QByteArray& locationText);
// "#8112", 24 blanks, the two-character result, 45 blanks, "$".
QByteArray LocationResultRecord(const QByteArray& result);

// A request as received: exactly kFrameLength bytes.
class CrmRequest {
 public:
  explicit CrmRequest(QByteArray bytes) : bytes_(std::move(bytes)) {}

  const QByteArray& bytes() const { return bytes_; }
  bool startsWell() const { return bytes_.startsWith('#'); }
  bool endsWell() const { return bytes_.size() == kFrameLength && bytes_.endsWith('$'); }
  QByteArray code() const { return bytes_.mid(1, 4); }
  QByteArray company() const { return bytes_.mid(5, 4); }
  QByteArray fieldA() const { return bytes_.mid(31, 15); }
  QByteArray fieldB() const { return bytes_.mid(46, 15); }
  QByteArray fieldC() const { return bytes_.mid(61, 15); }
  // From the result (offset 29) to the end.
  QByteArray tail() const { return bytes_.mid(29); }

 private:
  QByteArray bytes_;
};

// The reply code of a request code: 2501 → 3501, 2601 → 3601, 9000 → 9000, 1010 to 1060
// unchanged, 8110 → 8111, anything else "0000".
QByteArray ReplyCodeFor(const QByteArray& requestCode);
// "#", the reply code, the request's bytes 5 to 28, the result, its three fields, "$"
// (without the line end the server adds).
QByteArray ReplyFrame(const CrmRequest& request, const QByteArray& result);

}  // namespace agentdesk::crm
