/*
 * Builds the fixed-layout frames exchanged with CRM programs. A frame is "#", a 4-byte code, 4 and
 * 20 blank bytes, a 2-byte result, three 15-byte left-aligned fields, an optional location text,
 * and "$". Widths pad but never cut, so a longer value lengthens the frame. ReplyCodeFor() maps a
 * request code to its reply code. ReplyFrame() copies the request's bytes around that code and the
 * result.
 */
#include "agentdesk/crm/crm_frame.h"

#include "common/text_helpers.h"

namespace agentdesk::crm {
namespace {

// printf's "%Ns" (right-aligned) and "%-Ns" (left-aligned): padded, never cut.
QByteArray right(const QByteArray& value, int width) {
  // right("12", 4) gives "  12", while "12345" stays 5 bytes. left() pads the same way on the
  // right.
  return value.size() >= width ? value : QByteArray(width - value.size(), ' ') + value;
}
QByteArray left(const QByteArray& value, int width) {
  return value.size() >= width ? value : value + QByteArray(width - value.size(), ' ');
}

// Everything of a record up to field C: "#" code company text "00" A B C.
QByteArray recordBody(const QByteArray& code, const QString& ani, const QString& dnis,
                      const QString& serviceNo) {
  // ANI, DNIS and service number pass through OnlyNumber and are left-aligned to 15 bytes. When
  // nothing overflows, the body is 1+4+4+20+2+45 = 76 bytes, and the closing "$" makes 77.
  return '#' + right(code, 4) + right({}, 4) + right({}, 20) + "00" +
         left(OnlyNumber(ani).toLatin1(), 15) + left(OnlyNumber(dnis).toLatin1(), 15) +
         left(OnlyNumber(serviceNo).toLatin1(), 15);
}

}  // namespace

QByteArray CallRecord(const QByteArray& code, const QString& ani, const QString& dnis,
                      const QString& serviceNo) {
  return recordBody(code, ani, dnis, serviceNo) + '$';
}

QByteArray LocationCallRecord(const QString& ani, const QString& dnis, const QString& serviceNo,
                              const QByteArray& locationText) {
  // The location text is right-aligned to kLocationTextLength between the last field and "$".
  return recordBody(kCallRecordCode, ani, dnis, serviceNo) +
         right(locationText, kLocationTextLength) + '$';
}

QByteArray LocationResultRecord(const QByteArray& result) {
  // The result is right-aligned to 2 bytes and all three fields are blank.
  return '#' + right(kLocationResultCode, 4) + right({}, 4) + right({}, 20) + right(result, 2) +
         left({}, 15) + left({}, 15) + left({}, 15) + '$';
}

QByteArray ReplyCodeFor(const QByteArray& requestCode) {
  // "9000" and the state codes come back unchanged, and any code not listed gives "0000".
  if (requestCode == "2501") return "3501";
  if (requestCode == "2601") return "3601";
  if (requestCode == "9000") return "9000";
  if (requestCode == "8110") return "8111";
  static const char* const kStates[] = {"1010", "1020", "1030", "1040", "1050", "1060"};
  for (const char* state : kStates) {
    if (requestCode == state) return requestCode;
  }
  return "0000";
}

QByteArray ReplyFrame(const CrmRequest& request, const QByteArray& result) {
  const QByteArray& b = request.bytes();
  // Bytes 5–28 of the request are kept and the result takes the place of bytes 29–30. Bytes 31–75
  // follow. A 77-byte request with a 2-byte result gives 1+4+24+2+45+1 = 77 bytes.
  return '#' + ReplyCodeFor(request.code()) + b.mid(5, 24) + result + b.mid(31, 45) + '$';
}

}  // namespace agentdesk::crm
