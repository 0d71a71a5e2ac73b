// The frames byte for byte: call records, the location records, replies.
#include <gtest/gtest.h>

#include <QStringList>

#include "agentdesk/crm/crm_frame.h"
#include "agentdesk/crm/crm_programs.h"

namespace agentdesk::crm {
namespace {

// Runs of spaces pad each field of a record to its fixed width, so the expected bytes can be
// written out field by field.
QByteArray blanks(int n) { return QByteArray(n, ' '); }

// A call record is "#", the four-digit code, 24 blanks, "00", then the ANI, DNIS and service, each
// left-aligned in 15 bytes with dashes dropped, and "$" last.
TEST(CrmFrame, CallRecords) {
  struct Case {
    const char* ani;
    const char* dnis;
    const char* service;
    QByteArray expected;
  } cases[] = {
      {"010-1234-5678", "1588-1234", "1001",
       "#2601" + blanks(24) + "00" + "01012345678" + blanks(4) + "15881234" + blanks(7) + "1001" +
           blanks(11) + "$"},
      {"01012345678", "0212345678", "",
       "#2601" + blanks(24) + "00" + "01012345678" + blanks(4) + "0212345678" + blanks(5) +
           blanks(15) + "$"},
      // A 16-digit ANI is not cut: the record grows to 78 and the fields move right.
      {"0101234567890123", "1588", "1",
       "#2601" + blanks(24) + "00" + "0101234567890123" + "1588" + blanks(11) + "1" + blanks(14) +
           "$"},
  };
  for (const Case& c : cases) {
    const QByteArray record = CallRecord(kCallRecordCode, QString::fromUtf8(c.ani),
                                         QString::fromUtf8(c.dnis), QString::fromUtf8(c.service));
    EXPECT_EQ(record, c.expected) << c.ani;
  }
  // The sizes are checked apart from the bytes: 5 + 24 + 2 + 3 × 15 + 1 = 77, and 78 once the ANI
  // takes 16 bytes.
  EXPECT_EQ(CallRecord(kCallRecordCode, "010-1234-5678", "1588-1234", "1001").size(), 77);
  EXPECT_EQ(CallRecord(kCallRecordCode, "01012345678", "0212345678", "").size(), 77);
  EXPECT_EQ(CallRecord(kCallRecordCode, "0101234567890123", "1588", "1").size(), 78);
  // The popup code uses the same layout as a call record; only the code after "#" differs.
  EXPECT_EQ(CallRecord(kPopupRecordCode, "010-1234-5678", "0270001000", "1588-1000"),
            "#2602" + blanks(24) + "0001012345678    0270001000     15881000       $");
}

TEST(CrmFrame, LocationRecords) {
  // 198 blanks and the 29-byte coordinate text fill the 227 bytes exactly.
  const QByteArray text = blanks(198) + QByteArray("37.4979,127.02760000000000000");
  ASSERT_EQ(text.size(), 227);
  const QByteArray record = LocationCallRecord("01012345678", "0270001000", "15881000", text);
  // The call record's first 76 bytes (everything but its "$"), then the 227-byte text, then "$":
  // 76 + 227 + 1 = 304.
  EXPECT_EQ(record.size(), 304);
  EXPECT_EQ(record.left(76),
            CallRecord(kCallRecordCode, "01012345678", "0270001000", "15881000").left(76));
  EXPECT_EQ(record.mid(76, 227), text);
  EXPECT_TRUE(record.endsWith('$'));
  // A shorter text is right-aligned in its 227 bytes.
  EXPECT_EQ(LocationCallRecord("1", "2", "3", "xy").mid(76), blanks(225) + "xy$");

  // The result code takes the place of the "00" at byte 29, and the 45 bytes of call fields stay
  // blank.
  EXPECT_EQ(LocationResultRecord("02"), "#8112" + blanks(24) + "02" + blanks(45) + "$");
  EXPECT_EQ(LocationResultRecord("01").size(), 77);
}

TEST(CrmFrame, Replies) {
  const QByteArray text = "ABCDEFGHIJ0123456789";
  // Builds a 77-byte request with company "A001" at bytes 5 to 8, a 20-byte text, the result "00"
  // at byte 29, then the ANI and DNIS fields.
  auto request = [&](const char* code) {
    return CrmRequest(QByteArray("#") + code + "A001" + text + "00" + "01012345678" + blanks(4) +
                      "0212345678" + blanks(5) + blanks(15) + "$");
  };
  // Request codes with their reply codes: some are answered under another code, some are echoed,
  // and codes outside the table, 1234 and 1070 here, are answered 0000.
  const struct {
    const char* code;
    const char* reply;
  } codes[] = {{"2501", "3501"}, {"2601", "3601"}, {"9000", "9000"}, {"1010", "1010"},
               {"1060", "1060"}, {"8110", "8111"}, {"1234", "0000"}, {"1070", "0000"}};
  for (const auto& c : codes) {
    const CrmRequest r = request(c.code);
    ASSERT_TRUE(r.startsWell() && r.endsWell());
    // The reply keeps every request byte except the code and the two result bytes at byte 29,
    // which take the given "01".
    const QByteArray reply = ReplyFrame(r, "01");
    EXPECT_EQ(reply, QByteArray("#") + c.reply + "A001" + text + "01" + "01012345678" + blanks(4) +
                         "0212345678" + blanks(5) + blanks(15) + "$")
        << c.code;
  }
  const CrmRequest r = request("2501");
  EXPECT_EQ(r.company(), "A001");
  EXPECT_EQ(r.fieldA().trimmed(), "01012345678");
  EXPECT_EQ(r.fieldB().trimmed(), "0212345678");
  // tail() begins at the result bytes, byte 29.
  EXPECT_EQ(r.tail(), r.bytes().mid(29));
  // startsWell looks for "#" at byte 0, endsWell for "$" at byte 76.
  EXPECT_FALSE(CrmRequest(blanks(76) + "x").startsWell());
  EXPECT_FALSE(CrmRequest("#" + blanks(75) + "x").endsWell());
}

TEST(CrmPrograms, KeysPortsAndOrder) {
  QStringList keys;
  for (const CrmProgram& p : CallRecordPrograms()) keys << QString::fromUtf8(p.key);
  // The order of the programs is checked as well as their keys.
  EXPECT_EQ(keys, QStringList(
                      {"mana", "icon", "g365", "ext7", "ext8", "mart", "ext10", "ext11", "ext20"}));
  EXPECT_EQ(ProgramByKey("mana")->port, 25376);
  EXPECT_EQ(ProgramByKey("ext7")->port, 25379);
  EXPECT_EQ(ProgramByKey("ext10")->port, 25386);
  EXPECT_EQ(ProgramByKey("ext20")->message, 13644);
  // Lookup by key is case-sensitive: "MANA" finds nothing.
  EXPECT_EQ(ProgramByKey("MANA"), nullptr);
  // The location result program shares mana's port but has a message number of its own.
  EXPECT_EQ(LocationResultProgram().port, 25376);
  EXPECT_EQ(LocationResultProgram().message, 19136);
}

}  // namespace
}  // namespace agentdesk::crm

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
