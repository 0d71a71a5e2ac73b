// Small text helpers of the desktop: digits only, the telephone-number layout and the
// key filter of the number fields.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace agentdesk {

// Bytes from a peer as a log line shows them: printable ASCII as it is, every other byte
// (control characters, CR and LF, bytes above 0x7e) as "\xNN".
QString EscapedBytes(const QByteArray& bytes);
// Peer text already decoded: its control characters as "\xNN", the rest unchanged.
QString EscapedText(const QString& text);

// The characters of `text` that CP949 cannot hold (emoji, "—", "✔", ...), each once, in
// the order they first appear; empty when the whole text converts. Text bound for a peer
// that speaks CP949 is checked with this before it is sent, since the conversion would
// turn each of them into '?'.
QString CharactersCp949Lacks(const QString& text);

// Keeps only the characters 0 to 9.
QString OnlyNumber(const QString& text);

// Cuts a number into three pieces joined with '-': 11 digits 3-4-4; 10 digits 2-4-4
// when it starts with the Seoul code "02", else 3-3-4; any other length 2-3-4 with
// "02", else 3-3-4. Pieces past the end are shorter or empty; the rest is dropped.
QString PhoneFormat(const QString& number);

// Lets backspace and 0 to 9 through; turns any other key into the null character, which
// drops the key press.
void NumKeyFilter(QChar& key);

}  // namespace agentdesk
