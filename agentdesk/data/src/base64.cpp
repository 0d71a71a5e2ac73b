/*
 * Base64 whose trailing '=' padding is written as 'M', its decoding, and a threefold encoding.
 */
#include "agentdesk/data/base64.h"

namespace agentdesk {

QByteArray Base64Encode(const QByteArray& bytes) {
  QByteArray text = bytes.toBase64();
  for (qsizetype i = text.size() - 1; i >= 0 && text[i] == '='; --i) text[i] = 'M';
  return text;
}

QByteArray Base64Decode(const QByteArray& text) {
  QByteArray bytes = QByteArray::fromBase64(text);  // 'M' decodes as the value 12
  qsizetype drop = 0;
  // For example, "a" encodes as "YQMM"; decoding that gives three bytes, and the two that come
  // from "MM" are chopped.
  if (text.endsWith("MM"))
    drop = 2;
  else if (text.endsWith('M'))
    drop = 1;
  bytes.chop(qMin(drop, bytes.size()));
  return bytes;
}

QByteArray Base64Encode3(const QByteArray& bytes) {
  return Base64Encode(Base64Encode(Base64Encode(bytes)));
}

}  // namespace agentdesk
