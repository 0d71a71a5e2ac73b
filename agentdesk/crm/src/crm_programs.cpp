/*
 * Holds the fixed table of CRM programs that receive call records, and a separate entry for the
 * location result. Each entry carries a key matched against a call's CIDServer, a send name, two
 * numbers and three log texts, the last with a %1 placeholder. The table's order is the order in
 * which forwardRing() sends. Its first entry is where forwardPopupRecord() sends, so reordering
 * changes that target.
 */
#include "agentdesk/crm/crm_programs.h"

#include <array>

namespace agentdesk::crm {
namespace {

// Keys must stay unique, because ProgramByKey() returns the first match.
constexpr std::array<CrmProgram, 9> kCallPrograms{{
    {"mana", "CallServer_Data_SEND_Mana", 13625, 25376,
     ">>>>[콜마너]콜서버 전송::", "[콜마너]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<콜마너>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"icon", "CallServer_Data_SEND_Icon", 13626, 25377,
     ">>>>[아이콘]콜서버 전송::", "[아이콘]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<아이콘>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"g365", "CallServer_Data_SEND_G365", 13627, 25378,
     ">>>>[G365]콜서버 전송::", "[G365]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<G365>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"ext7", "CallServer_Data_SEND_MochaSoft", 13628, 25379,
     ">>>>[모카소프트]콜서버 전송::", "[모카소프트]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<모카소프트>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"ext8", "CallServer_Data_SEND_YW", 13631, 25382, ">>>>[CRM]콜서버 전송::",
     "[CRM]콜서버에 정보 전달시 오류 발생!!!!!", "[SUCC]<<<<CRM>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"mart", "CallServer_Data_SEND_CALLMART", 13632, 25384,
     ">>>>[콜마트]콜서버 전송::", "[콜마트]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<콜마트>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"ext10", "CallServer_Data_SEND_NOWONPLUS", 13633, 25386,
     ">>>>[나우온플러스]콜서버 전송::", "[나우온플러스]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<나우온 플러스>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"ext11", "CallServer_Data_SEND_Mana_Tak", 13634, 25388,
     ">>>>[콜마너 탁송]콜서버 전송::", "[콜마너 탁송]콜서버에 정보 전달시 오류 발생!!!!!",
     "[SUCC]<<<<콜마너 탁송>>>>Papup 데이타 전송 성공~~>>(%1)"},
    {"ext20", "CallServer_Data_SEND_TMC", 13644, 25390, ">>>>[TMC]콜서버 전송::",
     "[TMC]콜서버에 정보 전달시 오류 발생!!!!!", "[SUCC]<<<<TMC>>>>TMC 데이타 전송 성공~~>>(%1)"},
}};

// The empty key never matches a CIDServer substring test's purpose here. It is outside
// kCallPrograms, so neither ProgramByKey() nor forwardRing() reaches it; only
// LocationResultProgram() returns it.
constexpr CrmProgram kLocationResult{"",
                                     "CallServer_LBS_Send",
                                     19136,
                                     25376,
                                     ">>>>[콜마너] LBS 전송::",
                                     "[콜마너]콜서버에 LBS 정보 전달시 오류 발생!!!!!",
                                     "[SUCC]<<<<콜마너>>>>LBS 데이타 전송 성공~~>>(%1)"};

}  // namespace

// The span views static constexpr storage, so it stays valid for the program's whole run.
std::span<const CrmProgram> CallRecordPrograms() { return kCallPrograms; }
const CrmProgram& LocationResultProgram() { return kLocationResult; }

// Runs an exact, case-sensitive linear search. A key not in the table, such as "ext9", gives
// nullptr.
const CrmProgram* ProgramByKey(const QString& key) {
  for (const CrmProgram& p : kCallPrograms) {
    if (key == QLatin1String(p.key)) return &p;
  }
  return nullptr;
}

}  // namespace agentdesk::crm
