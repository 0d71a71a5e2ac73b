// The desktop's Base64: the RFC 4648 alphabet with "M" as the padding character, the
// form its peers (the dial-request sender of the CTI host, the monitoring program)
// exchange. Bytes in, bytes out; the caller converts text.
//
// Decoding reads every four-character group with the normal alphabet ("M" is the value
// 12 like any other "M") and then drops one byte when the text ends in one "M" and two
// when it ends in "MM", so a text whose last character is a genuine "M" loses bytes too.
#pragma once

#include <QByteArray>

namespace agentdesk {

QByteArray Base64Encode(const QByteArray& bytes);
QByteArray Base64Decode(const QByteArray& text);
// Base64Encode applied three times in a row (the hand-off to the monitoring program).
QByteArray Base64Encode3(const QByteArray& bytes);

}  // namespace agentdesk
