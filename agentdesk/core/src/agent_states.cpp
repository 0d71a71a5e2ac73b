/*
 * Gives each numeric agent-state code a display look (label, colour, call panel and two more
 * values) from one fixed table. It also turns state text and "~"-separated call user data into
 * values. LookOfState scans kRows and falls back to kUnknown, and CTIStateCodeToString reads only
 * the label from that look, so both always agree.
 */
#include "agentdesk/core/agent_states.h"

#include <QStringList>

namespace agentdesk {
namespace {

constexpr uint32_t kGrey = 0xE0B99B;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kBlack = 0x000000;

struct Row {
  int code;
  StateLook look;
};

constexpr CallPanel U = CallPanel::Unchanged;
constexpr CallPanel D = CallPanel::Dial;
constexpr CallPanel C = CallPanel::CallControl;
constexpr CallPanel A = CallPanel::Answer;

// Codes 9, 10, 19, 20 and 26 to 30 are not listed, so they read as kUnknown. Each listed code
// appears once, so the order of the scan cannot change a result. Codes 15 and 18 have identical
// looks.
constexpr Row kRows[] = {
    {0, {"로그아웃", 0, kGrey, false, U}},      {1, {"로그인", 0, kGrey, false, D}},
    {2, {"초기상태", 0, kGrey, false, D}},      {3, {"상담대기", 2, kYellow, true, D}},
    {4, {"상담중", 1, kRed, false, U}},         {5, {"통화중", 1, kRed, false, U}},
    {6, {"통화중", 1, kRed, false, U}},         {7, {"링울림", 3, kBlue, false, A}},
    {8, {"OB상담중", 1, kRed, false, U}},       {11, {"휴식", 0, kGrey, false, D}},
    {12, {"식사", 0, kGrey, false, D}},         {13, {"화장실", 0, kGrey, false, D}},
    {14, {"부재중", 0, kGrey, false, D}},       {15, {"업무처리", 0, kGrey, false, D}},
    {16, {"상담 기록 중", 0, kGrey, false, D}}, {17, {"OB상담모드", 1, kRed, false, D}},
    {18, {"업무처리", 0, kGrey, false, D}},     {21, {"내선통화중", 1, kRed, false, U}},
    {22, {"OB상담중", 0, kGrey, false, C}},     {23, {"OB상담중", 1, kRed, false, C}},
    {24, {"OB상담중", 1, kRed, false, C}},      {25, {"녹취청취", 4, kGreen, false, D}},
    {31, {"폰연결끊김", 9, kBlack, false, C}},
};
constexpr StateLook kUnknown{"알수없는상태값", 9, kBlack, false, C};

}  // namespace

StateLook LookOfState(int code) {
  for (const Row& row : kRows) {
    if (row.code == code) return row.look;
  }
  return kUnknown;
}

// The labels are UTF-8 byte strings, so they go through fromUtf8; an unlisted code yields the
// kUnknown label.
QString CTIStateCodeToString(int code) { return QString::fromUtf8(LookOfState(code).label); }

int StateCodeOf(const QString& text) {
  bool ok = false;
  // Base 10 only: text such as "3a" or an empty string fails and gives state::kNotANumber rather
  // than 0. A real state 0 therefore stays apart from bad input.
  const int code = text.toInt(&ok, 10);
  return ok ? code : state::kNotANumber;
}

CallData Divide_CallData(const QString& userData) {
  // Split on "~"; the part after the last "~" is not a field (none follows it).
  QStringList parts = userData.split(QLatin1Char('~'));
  parts.removeLast();
  auto field = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
  // Example: "a~b~c~d~e~f~" splits into seven parts and the empty last one is dropped, so fields
  // 1, 2 and 5 give b, c and f. A field past the end, as in "a~b~", comes back empty. An empty
  // input splits into one part, which removeLast removes, leaving all three fields empty.
  return {field(1), field(2), field(5)};
}

}  // namespace agentdesk
