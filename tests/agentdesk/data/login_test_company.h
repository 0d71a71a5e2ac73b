// A call centre of the test process's own in the database of the pm62db fixture, for
// the tests of the login: a complete login writes (the agent's extension and login
// time), and other tests list the seeded company's rows in parallel, so a login test
// logs in at a company whose rows no other test reads.
//
//   agent   password  ACD groups  options
//   LA1     pw-1      5001, 5002  auto-answer after 0 s (raised to 1), caller-ID prefix
//                                 "031", numbers masked, auto-wait after 3 s (raised
//                                 to 5), level 6, may listen, no rejection
//   LA2     pw-2      none        defaults
//   LA9     pw-9      5001        deleted
//
// Services (highest service number first at login): 16443000 "배송문의" on 5002,
// 15882000 "주문접수" and 15881000 "대표상담" on 5001. System information "01": use_vms
// 2, ltapi_use 1, ltapi_prefix "9", c2d 1. CRM call servers in use: MANA, NOWN (OLD
// is not in use).
#pragma once

#include "db_test_support.h"

#include <unistd.h>

class LoginTestCompany {
 public:
  LoginTestCompany() : id(QStringLiteral("LG%1").arg(::getpid())) {}
  ~LoginTestCompany() {
    if (created_) remove();
  }
  LoginTestCompany(const LoginTestCompany&) = delete;
  LoginTestCompany& operator=(const LoginTestCompany&) = delete;

  void create() {
    remove();
    created_ = true;
    const agentdesk::DbParams comp{{QStringLiteral("comp"), id}};
    testQuery(
        "INSERT INTO cti_group_list (comp_id, group_id, group_name, d_yn) VALUES "
        "(:comp, 'G1', '상담팀', 'N'), (:comp, 'administrators', '관리자', 'N')",
        "", comp);
    testQuery(
        "INSERT INTO cti_agent_list (comp_id, agent_id, agent_name, agent_type, group_id, "
        "ext_no, d_yn, auto_answer_yn, auto_answer_seconds, callerid_prefix_yn, callerid_prefix, "
        "number_marking_yn, auto_wait_yn, auto_wait_seconds, agent_level, rec_listen, "
        "rec_listen_an_msg, reject_yn) VALUES "
        "(:comp, 'LA1', '김상담', '1', 'G1', '2001', 'N', "
        "'Y', 0, 'Y', '031', 'Y', 'Y', 3, 6, 'Y', 'N', 'N'), "
        "(:comp, 'LA2', '박신입', '2', 'G1', '2002', 'N', "
        "'N', 1, 'N', '02', 'N', 'N', 5, 1, 'N', 'N', 'Y'), "
        "(:comp, 'LA9', '정퇴사', '1', 'G1', '2009', 'Y', "
        "'N', 1, 'N', '02', 'N', 'N', 5, 1, 'N', 'N', 'N'), "
        "(:comp, 'ADM', '관리자', '9', 'administrators', '2000', 'N', "
        "'N', 1, 'N', '02', 'N', 'N', 5, 6, 'N', 'N', 'N')",
        "", comp);
    for (const char* agent : {"LA1", "LA2", "LA9"}) {
      const QString password = QStringLiteral("pw-") + QString::fromLatin1(agent).right(1);
      testQuery("CALL pm62_agent_set_password(:comp, :agent, :password)", "",
                {{QStringLiteral("comp"), id},
                 {QStringLiteral("agent"), QString::fromLatin1(agent)},
                 {QStringLiteral("password"), password}});
    }
    testQuery(
        "INSERT INTO cti_acd_group_list (comp_id, agent_id, acd_group_dn) VALUES "
        "(:comp, 'LA1', '5001'), (:comp, 'LA1', '5002'), (:comp, 'LA9', '5001')",
        "", comp);
    testQuery(
        "INSERT INTO tb_buz_contact_info (comp_id, service_no, buz_name, dnis_no, cti_q_exten, "
        "cid_server, db_routing_yn, guidance, color, apple_link) VALUES "
        "(:comp, '1588-1000', '대표상담', '02-7000-1000', '5001', 'mana,ext7', 'Y', '본인 확인', "
        "8454143, '01'), "
        "(:comp, '15882000', '주문접수', '0270002000', '5001', 'ext10', 'N', '', 12648384, '10'), "
        "(:comp, '16443000', '배송문의', '0270003000', '5002', '', 'N', '사과 먼저', 16761024, ''), "
        "(:comp, '19990000', '다른 큐', '0270009000', '5009', '', 'N', '', 0, '')",
        "", comp);
    testQuery(
        "INSERT INTO cti_system_info (comp_id, system_id, use_vms, ltapi_use, ltapi_prefix, c2d) "
        "VALUES "
        "(:comp, '01', 2, 1, '9', 1), (:comp, '02', 7, 0, 'x', 0)",
        "", comp);
    testQuery(
        "INSERT INTO cti_tel_server (comp_id, t_code, t_name, t_flag) VALUES "
        "(:comp, 'MANA', '콜마너', 1), (:comp, 'OLD', '옛 CRM', 0), "
        "(:comp, 'NOWN', '나우온플러스', 1)",
        "", comp);
  }

  void remove() {
    for (const char* table : {"cti_group_list", "cti_agent_list", "cti_acd_group_list",
                              "tb_buz_contact_info", "cti_system_info", "cti_tel_server"}) {
      const QByteArray sql = QByteArray("DELETE FROM ") + table + " WHERE comp_id = :comp";
      testQuery(sql.constData(), "", {{QStringLiteral("comp"), id}});
    }
  }

  // The agent's stored extension.
  QString extensionOf(const char* agent) const {
    const QVector<QStringList> rows = testQuery(
        "SELECT ext_no FROM cti_agent_list WHERE comp_id = :comp AND agent_id = :agent", "ext_no",
        {{QStringLiteral("comp"), id}, {QStringLiteral("agent"), QString::fromLatin1(agent)}});
    return rows.isEmpty() ? QStringLiteral("<no agent>") : rows.first().value(0);
  }

  const QString id;

 private:
  bool created_ = false;
};
