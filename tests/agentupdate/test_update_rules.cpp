/*
 * Tests the pure rules the agent updater applies: the update port chosen from a company id, the
 * ordering of version texts, building and percent-encoding the version request, parsing the
 * server's reply, which version texts may appear in file names and URLs, and which base URLs are
 * accepted. Each test runs a table of inputs through one function and tags any failure with the
 * input, so a failing row names itself.
 */
#include "update_rules.h"

#include <gtest/gtest.h>

using namespace agentupdate;

// The cases show that only the fifth character matters: '4' and '5' give 5381, '6' to '9' climb by
// 10 from 5391 to 5431, and anything else gives 5371. That includes '3', a letter, a full-width
// digit, or an id shorter than five characters such as "4444" or "".
TEST(UpdateRules, PortFollowsTheFifthCharacterOfTheCompanyId) {
  const struct {
    const char* comId;
    int port;
  } cases[] = {{"ABCD4xx", 5381}, {"ABCD5", 5381}, {"00006", 5391}, {"00007123", 5411},
               {"00008", 5421},   {"00009", 5431}, {"00003", 5371}, {"0000A", 5371},
               {"4444", 5371},    {"", 5371},      {"12349", 5431}, {"1234０", 5371}};
  for (const auto& c : cases)
    EXPECT_EQ(PortForComId(QString::fromUtf8(c.comId)), c.port) << c.comId;
}

// Ordering is by character code, not by number. "1.9" against "1.10" compares '9' with '1', so it
// is not before; "2.0" is not before "10.0". An empty or prefix text sorts first, equal texts are
// not before each other, and "B" precedes "a" because upper case codes are lower.
TEST(UpdateRules, VersionsCompareCharacterByCharacter) {
  const struct {
    const char* installed;
    const char* served;
    bool before;
  } cases[] = {{"1.9", "1.10", false}, {"1.10", "1.9", true}, {"", "1.0", true},
               {"", "", false},        {"1.0", "1.0", false}, {"1.0", "1.0.1", true},
               {"2.0", "10.0", false}, {"1.0", "-1", false},  {"B", "a", true}};
  for (const auto& c : cases)
    EXPECT_EQ(VersionSortsBefore(QString::fromUtf8(c.installed), QString::fromUtf8(c.served)),
              c.before)
        << c.installed << " vs " << c.served;
}

// The text form keeps the template literally, wrapping login id and extension in brackets and
// ending with the marker. The URL form percent-encodes non-ASCII text as UTF-8, spaces, brackets
// and angle brackets, but leaves '&' and '=' alone, so "A&B" in NAME stays unescaped. A default
// query gives empty fields and DAY=0.
TEST(UpdateRules, RequestUrlIsTheWrittenTemplateWithItsQueryEncoded) {
  const VersionQuery query{
      QStringLiteral("12345"),   QStringLiteral("한 A&B"), 20240105,
      QStringLiteral("agent01"), QStringLiteral("3001"),   QStringLiteral("10.0.0.7")};
  EXPECT_EQ(VersionRequestText(QStringLiteral("https://up.example"), 5381, query),
            QStringLiteral("https://up.example:5381/Agent?ID=12345&NAME=한 A&B&DAY=20240105&"
                           "LoginID=[agent01]&ExtenNum=[3001]&server_ip=10.0.0.7&<<<UPDATE>>>"));
  EXPECT_EQ(VersionRequestUrl(QStringLiteral("https://up.example"), 5381, query),
            QByteArray("https://up.example:5381/Agent?ID=12345&NAME=%ED%95%9C%20A&B&DAY=20240105&"
                       "LoginID=%5Bagent01%5D&ExtenNum=%5B3001%5D&server_ip=10.0.0.7&"
                       "%3C%3C%3CUPDATE%3E%3E%3E"));
  EXPECT_EQ(VersionRequestUrl(QStringLiteral("http://h"), 5371, VersionQuery{}),
            QByteArray("http://h:5371/Agent?ID=&NAME=&DAY=0&LoginID=%5B%5D&ExtenNum=%5B%5D&"
                       "server_ip=&%3C%3C%3CUPDATE%3E%3E%3E"));
}

// Only status 200 with well-formed XML yields VERSION's text and FLAG as a trimmed integer. A
// missing element reads as empty, and a missing or non-numeric FLAG gives -1. Any other status (0
// included), a non-XML body, a cut-off document or an empty body gives version "-1" and flag -9.
TEST(UpdateRules, ReplyGivesVersionAndFlagOrMinusOneAndMinusNine) {
  const struct {
    int status;
    const char* body;
    const char* version;
    int flag;
  } cases[] = {
      {200, "<R><ID>1</ID><FLAG> 1 </FLAG><VERSION>2.0.1</VERSION><RTN>OK</RTN></R>", "2.0.1", 1},
      {200, "<?xml version=\"1.0\"?><R><VERSION>3</VERSION><FLAG>0</FLAG></R>", "3", 0},
      {200, "<R><ID>1</ID><RTN>OK</RTN></R>", "", -1},  // missing elements read as empty
      {200, "<R><FLAG>x</FLAG><VERSION>2</VERSION></R>", "2", -1},
      {200, "<R/>", "", -1},
      {200, "VERSION=2.0 FLAG=1", "-1", -9},                     // not XML
      {200, "<R><FLAG>1</FLAG><VERSION>2</VERSION>", "-1", -9},  // cut off
      {200, "", "-1", -9},
      {404, "<R><FLAG>1</FLAG><VERSION>2</VERSION></R>", "-1", -9},  // HTTP error
      {500, "", "-1", -9},
      {0, "", "-1", -9},  // no reply at all
  };
  for (const auto& c : cases) {
    const VersionReply r = ParseVersionReply(c.status, QByteArray(c.body));
    EXPECT_EQ(r.version, QString::fromUtf8(c.version)) << c.status << " " << c.body;
    EXPECT_EQ(r.flag, c.flag) << c.status << " " << c.body;
  }
}

// Accepted texts use letters, digits, dots, underscores and hyphens. Separators, spaces, percent
// signs, non-ASCII, shell characters, trailing newlines and an overlong text are refused. The
// download URL adds the port and a fixed folder and encodes the file name's space as %20.
// Delete_FolerName keeps what follows the last backslash, or the whole text when there is none.
TEST(UpdateRules, OnlyPlainVersionTextsGoIntoFileNamesAndUrls) {
  for (const char* good : {"1.2.3", "2024_01-b", "V10"})
    EXPECT_TRUE(IsAcceptableVersionText(QString::fromUtf8(good))) << good;
  for (const char* bad : {"", "../1", "1/2", "1 2", "1\\2", "1%2F", "버전", "1;rm", "1.0\n",
                          "1111111111111111111111111111111111111111111111111111111111111111111"})
    EXPECT_FALSE(IsAcceptableVersionText(QString::fromUtf8(bad))) << bad;
  EXPECT_EQ(SetupFileName(QStringLiteral("1.2")), QStringLiteral("Orvanta-Setup v1.2.exe"));
  EXPECT_EQ(DownloadUrl(QStringLiteral("https://h"), 5370, SetupFileName(QStringLiteral("1.2"))),
            QByteArray("https://h:5370/AgentDeskPkg/Orvanta-Setup%20v1.2.exe"));
  EXPECT_EQ(Delete_FolerName(QStringLiteral("a\\b\\c.exe")), QStringLiteral("c.exe"));
  EXPECT_EQ(Delete_FolerName(QStringLiteral("c.exe")), QStringLiteral("c.exe"));
}

// Only http and https with a bare host pass. Surrounding blanks are trimmed and a trailing slash
// is dropped, while an explicit port, user info, path, query, missing scheme or empty text is
// refused.
TEST(UpdateRules, BaseUrlIsSchemeAndHostOnly) {
  const struct {
    const char* given;
    const char* used;  // nullptr: refused
  } cases[] = {{"https://update.example", "https://update.example"},
               {"http://127.0.0.1/", "http://127.0.0.1"},
               {" https://h ", "https://h"},
               {"ftp://h", nullptr},
               {"file:///etc", nullptr},
               {"https://h:443", nullptr},
               {"https://u@h", nullptr},
               {"https://h/x", nullptr},
               {"https://h?a", nullptr},
               {"h", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    const auto used = CheckBaseUrl(QString::fromUtf8(c.given));
    if (c.used == nullptr)
      EXPECT_FALSE(used.has_value()) << c.given;
    else
      EXPECT_EQ(used.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.used)) << c.given;
  }
}
