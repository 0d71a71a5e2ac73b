// The side sockets' texts for the agent at extension 2001: the decoded dial requests and
// what becomes of them (number, caller ID, log lines), their form on the wire, the
// texts that are not the host's, and the hang-up notice check.
#include <gtest/gtest.h>

#include <QStringList>

#include "agentdesk/crm/dial_request.h"
#include "agentdesk/data/base64.h"

namespace agentdesk::crm {
namespace {

const QString kExtension = QStringLiteral("2001");

// The services of the tests: the first one's DNIS ends in 1000.
TMyCollection Services() {
  TMyCollection services;
  TMyCollectionItem first;
  first.DnisNo = QStringLiteral("0270001000");
  first.DnisNo_Four = QStringLiteral("1000");
  first.ServiceNo = QStringLiteral("15881000");
  services.add(first);
  TMyCollectionItem second;
  second.DnisNo = QStringLiteral("0270003000");
  second.DnisNo_Four = QStringLiteral("3000");
  second.ServiceNo = QStringLiteral("16443000");
  services.add(second);
  return services;
}

// The host's form of a decoded request written with '|' for the separator 0x18.
QByteArray OnTheWire(const char* decoded) {
  QByteArray plain(decoded);
  plain.replace('|', kDialItemSeparator);
  const QByteArray wire = Base64Encode(Base64Encode(plain));
  // The desktop's Base64 loses bytes where an encoding ends in a genuine "M".
  if (Base64Decode(Base64Decode(wire)) != plain) ADD_FAILURE() << decoded << " does not round-trip";
  return wire;
}

struct Expected {
  bool dial;
  const char* number;
  const char* callerId;
  QStringList log;
};

void ExpectRequest(const QByteArray& wire, const Expected& e, const char* what) {
  const DialRequest r = DialRequestFor(wire, kExtension, Services());
  EXPECT_EQ(r.dial, e.dial) << what;
  EXPECT_EQ(r.number, QString::fromUtf8(e.number)) << what;
  EXPECT_EQ(r.callerId, QString::fromUtf8(e.callerId)) << what;
  EXPECT_EQ(r.log, e.log) << what;
  EXPECT_TRUE(r.error.isEmpty()) << what;
}

TEST(DialRequest, DecodedRequestsForExtension2001) {
  struct Case {
    const char* decoded;
    Expected expected;
  } const cases[] = {
      // Two items: no caller ID, so the make-call dialog opens; "9" and 12 characters.
      {"2001|901012345678", {true, "01012345678", "", {"01012345678"}}},
      // Three items: more than 8 characters beginning "02" are kept.
      {"2001|0212345678|901012345678", {true, "01012345678", "0212345678", {"01012345678"}}},
      // Four items: item 2 is the caller ID (8 characters beginning "1": kept).
      {"2001|x|15880001|G12301012345678", {true, "01012345678", "15880001", {"01012345678"}}},
      // Shorter than 13 characters and not "G", "9" or "8": refused.
      {"2001|12345678|0101234", {false, "", "", {"==> [Tapi] 분철2[0101234]"}}},
      {"2001|", {false, "", "", {"==> [Tapi] 분철2[]"}}},
      // The item count table.
      {"2001", {false, "", "", {"==> [Tapi] 분철: 1"}}},
      {"2001|1|2|3|4", {false, "", "", {"==> [Tapi] 분철: 5"}}},
      // Other extensions, also one that merely begins with 2001, and a bare prefix.
      {"2002|01012345678", {false, "", "", {}}},
      {"20011|01012345678|901012345678", {false, "", "", {}}},
      {"200|901012345678", {false, "", "", {}}},
      // Blanks at the start of every item are dropped; the caller ID keeps its digits.
      {" 2001| 02-1234-5678|  901012345678", {true, "01012345678", "0212345678", {"01012345678"}}},
  };
  for (const Case& c : cases) ExpectRequest(OnTheWire(c.decoded), c.expected, c.decoded);
}

TEST(DialRequest, CallerIdRules) {
  struct Case {
    const char* item;
    const char* callerId;
  } const cases[] = {
      {"1000", "15881000"},            // 4 digits: the service whose DNIS ends so
      {"3000", "16443000"},            // ... not only the first service
      {"9999", ""},                    // ... no such service
      {"27001000", "15881000"},        // 8 not beginning 1 or 0: by the last four
      {"27009999", ""},                //
      {"15881000", "15881000"},        // 8 beginning with 1 or 0: kept
      {"02701000", "02701000"},        //
      {"01012345678", "01012345678"},  // longer than 8: "01" kept
      {"09012345678", "12345678"},     // "09": the last 8
      {"05012345678", ""},             // "05" and "06": none
      {"0612345678", ""},              //
      {"0212345678", "0212345678"},    // anything else kept
      {"123", "123"},                  // other lengths kept
      {"1234567", "1234567"},          //
      {"", ""},                        //
  };
  const TMyCollection services = Services();
  for (const Case& c : cases) {
    EXPECT_EQ(DialCallerId(QString::fromUtf8(c.item), services), QString::fromUtf8(c.callerId))
        << c.item;
  }
}

TEST(DialRequest, DialNumberRules) {
  struct Case {
    const char* item;
    const char* number;  // nullptr: refused
    QStringList log;
  } const cases[] = {
      {"G12301012345678", "01012345678", {"01012345678"}},
      {"g12301012345678", "01012345678", {"01012345678"}},  // compared in upper case
      {"G12", nullptr, {"==> [Tapi] 분철2[G12]"}},          // nothing left to dial
      {"9", nullptr, {"==> [Tapi] 분철2[9]"}},
      {"90212345678", "0212345678", {"0212345678"}},      // "9", short: the first goes
      {"8901012345678", "01012345678", {"01012345678"}},  // 13: the last 11
      {"800001012345678", "01012345678", {"01012345678"}},
      {"1234901012345678", "01012345678", {"01012345678"}},  // the last 11 begin "010"
      {"0212345678901", nullptr, {"==> [Tapi] 분철3 패스..[12345678901]"}},
      {"12345A0212345678", "0212345678", {"AAA:+ >>12345A0212345678", "0212345678"}},
      {"A123456789012A34", "123456789012A34", {"AAA:+ >>A123456789012A34", "123456789012A34"}},
      {"0101234", nullptr, {"==> [Tapi] 분철2[0101234]"}},
      // Peer text in a log line keeps its control characters escaped.
      {"01\n2", nullptr, {"==> [Tapi] 분철2[01\\x0a2]"}},
  };
  for (const Case& c : cases) {
    QStringList log;
    const std::optional<QString> number = DialNumberFor(QString::fromUtf8(c.item), &log);
    if (c.number == nullptr) {
      EXPECT_FALSE(number.has_value()) << c.item;
    } else {
      EXPECT_EQ(number.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.number))
          << c.item;
    }
    EXPECT_EQ(log, c.log) << c.item;
  }
}

TEST(DialRequest, TheHostsWireFormAndLineBreaks) {
  // The texts as the host sends them (Base64 with "M" padding, twice), written out so
  // that the encoder of the tests is not the only witness.
  struct Case {
    const char* wire;
    Expected expected;
  } const cases[] = {
      {"TWpBd01SZzVNREV3TVRJek5EVTJOemdN", {true, "01012345678", "", {"01012345678"}}},
      {"TWpBd01SZ3dNakV5TXpRMU5qYzRHRGt3TVRBeE1qTTBOVFkzT0FNTQMM",
       {true, "01012345678", "0212345678", {"01012345678"}}},
      {"TWpBd01SaDRHREUxT0Rnd01EQXhHRWN4TWpNd01UQXhNak0wTlRZM09BTU0M",
       {true, "01012345678", "15880001", {"01012345678"}}},
      {"TWpBd01SZ3hNak0wTlRZM09CZ3dNVEF4TWpNMAMM", {false, "", "", {"==> [Tapi] 분철2[0101234]"}}},
      {"TWpBd01SZ3hNREF3R0Rrd01UQXhNak0wTlRZM09BTU0M",
       {true, "01012345678", "15881000", {"01012345678"}}},
      {"TWpBd01oZ3dNVEF4TWpNME5UWTNPQU1N", {false, "", "", {}}},
      {"TWpBd01URVlNREV3TVRJek5EVTJOemdZT1RBeE1ERXlNelExTmpjNAMM", {false, "", "", {}}},
      // CR LF pairs anywhere are removed before decoding.
      {"TWpBd01SZzVNREV3\r\nTVRJek5EVTJOemdN\r\n", {true, "01012345678", "", {"01012345678"}}},
  };
  for (const Case& c : cases) ExpectRequest(QByteArray(c.wire), c.expected, c.wire);
  EXPECT_EQ(OnTheWire("2001|0212345678|901012345678"),
            QByteArray("TWpBd01SZ3dNakV5TXpRMU5qYzRHRGt3TVRBeE1qTTBOVFkzT0FNTQMM"));
}

TEST(DialRequest, TextsThatAreNotTheHostsAreDropped) {
  const QByteArray inner = Base64Encode(
      "2001\x18"
      "901012345678");
  const QByteArray cases[] = {
      "",
      "\r\n",
      "not base64",                          // blanks and a short group
      "TWpBd01SZzVNREV3TVRJek5EVTJOemd",     // not whole groups
      "TWpBd01SZzVNREV3TVRJek5EVTJOemd=",    // "=" is not the host's padding
      "TWpBd01SZzVNREV3\nTVRJek5EVTJOemdN",  // a lone LF stays and spoils it
      Base64Encode("2001\x18"
                   "901012345678"),  // encoded once only
      Base64Encode(inner + "\x01"),  // the inner text is not Base64
      Base64Encode("@@@@"),          //
  };
  for (const QByteArray& wire : cases) {
    const DialRequest r = DialRequestFor(wire, kExtension, Services());
    EXPECT_FALSE(r.dial) << wire.toStdString();
    EXPECT_TRUE(r.log.isEmpty()) << wire.toStdString();
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("not a dial request ["))) << wire.toStdString();
  }
  // The text is shown with its control characters escaped.
  EXPECT_EQ(DialRequestFor("ab\x01\r\ncd", kExtension, Services()).error,
            QStringLiteral("not a dial request [ab\\x01\\x0d\\x0acd]"));
}

TEST(DialRequest, TheStreamIsCutWhereEachRequestsEncodingEnds) {
  // Padded requests: A's outer text ends in "MM", B's inner text in "M"; C comes out
  // unpadded at both levels (18 bytes decoded).
  const QByteArray a = OnTheWire("2001|0212345678|901012345678");
  const QByteArray b = OnTheWire("2001|901012345678");
  const QByteArray c = OnTheWire("2001|8001012345678");
  ASSERT_FALSE(c.endsWith('M'));
  struct Case {
    const char* what;
    QByteArray stream;
    QList<QByteArray> texts;
    QByteArray rest;
  } const cases[] = {
      {"one request", a, {a}, ""},
      {"two in one read", a + b, {a, b}, ""},
      {"three, the last unpadded", b + a + c, {b, a}, c},
      {"the first part of one", a.left(10), {}, a.left(10)},
      {"one and the beginning of the next", a + b.left(7), {a}, b.left(7)},
      {"CR LF pairs between and inside",
       a + "\r\n" + b.left(8) + "\r\n" + b.mid(8) + "\r\n",
       {a, b},
       ""},
      {"an unpadded request ends at a CR LF", c + "\r\n" + a, {c, a}, ""},
      {"a CR whose LF has not come", a + "\r", {a}, "\r"},
      {"CR LF pairs before anything", "\r\n\r\n" + b, {b}, ""},
      {"a byte outside the alphabet ends an unreadable text", "ab?" + a, {"ab?", a}, ""},
      {"nothing", "", {}, ""},
      {"a text longer than any request is cut as unreadable",
       QByteArray("QUFB").repeated(200) + a,
       {QByteArray("QUFB").repeated(128), QByteArray("QUFB").repeated(72) + a},
       ""},
  };
  for (const Case& k : cases) {
    const DialRequestTexts cut = SplitDialRequests(k.stream);
    EXPECT_EQ(cut.texts, k.texts) << k.what;
    EXPECT_EQ(cut.rest, k.rest) << k.what;
  }
  // What is cut off reads as the requests themselves.
  const DialRequestTexts cut = SplitDialRequests(b + "\r\n" + a);
  ASSERT_EQ(cut.texts.size(), 2);
  ExpectRequest(cut.texts[0], {true, "01012345678", "", {"01012345678"}}, "b");
  ExpectRequest(cut.texts[1], {true, "01012345678", "0212345678", {"01012345678"}}, "a");
  // The unpadded one, once nothing more came.
  ExpectRequest(c, {true, "01012345678", "", {"01012345678"}}, "c");
}

TEST(DialRequest, AnEmptyExtensionMatchesNoRequest) {
  const DialRequest r = DialRequestFor(OnTheWire("|901012345678"), QString(), Services());
  EXPECT_FALSE(r.dial);
  EXPECT_TRUE(r.log.isEmpty());
}

TEST(HangupNotice, TheExtensionStartsAtTheThirdCharacter) {
  struct Case {
    const char* text;
    const char* extension;
    bool ours;
  } const cases[] = {
      {"HU2001", "2001", true},
      {"XX2001 and more", "2001", true},
      {"HU2002", "2001", false},
      {"2001", "2001", false},
      {"H2001", "2001", false},
      {"HUX2001", "2001", false},
      {"2001HU2001", "2001", false},  // the first occurrence counts
      {"HU", "2001", false},
      {"HU2001", "", false},
      // The whole number there, as item 0 of a dial request: 20011 is not 2001.
      {"HU20011", "2001", false},
      {"HU2001\r\n", "2001", true},
      {"HU2001HU2002", "2001", true},
      {"HU200", "2001", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHangupNoticeFor(QByteArray(c.text), QString::fromUtf8(c.extension)), c.ours)
        << c.text << " for " << c.extension;
  }
}

}  // namespace
}  // namespace agentdesk::crm

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
