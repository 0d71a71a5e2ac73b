// A click-to-dial campaign of the test process's own in the database of the pm62db
// fixture: a company whose only rows are one campaign list for agent AG01 (the agent the
// tests' desks log in as). The seeded lists are rewound and used up by the database
// tests running in parallel, so the click-to-dial tests dial a list no other test reads.
//
// Number n of the list is Number(n) with the caller ID CallerId(n) (two services in
// turn, so that a number dialled with another row's caller ID shows); an "END" row
// closes the list.
#pragma once

#include "db_test_support.h"

#include <QStringList>

#include <unistd.h>

inline const QString kTestCampaign = QStringLiteral("가을 캠페인");

inline QString Number(int n) { return QStringLiteral("0105000%1").arg(n, 4, 10, QLatin1Char('0')); }
inline QString CallerId(int n) {
  return n % 2 == 1 ? QStringLiteral("15881000") : QStringLiteral("16443000");
}
// Numbers first..last.
inline QStringList Numbers(int first, int last) {
  QStringList numbers;
  for (int n = first; n <= last; ++n) numbers << Number(n);
  return numbers;
}

class CampaignTestCompany {
 public:
  // `tag` tells the companies of one test program apart.
  CampaignTestCompany(const char* tag, int numbers)
      : id(QStringLiteral("C2D%1%2").arg(QLatin1String(tag)).arg(::getpid())) {
    remove();
    for (int n = 1; n <= numbers; ++n) add(Number(n), CallerId(n));
    add(QStringLiteral("END"), QStringLiteral("END"));
  }
  ~CampaignTestCompany() { remove(); }
  CampaignTestCompany(const CampaignTestCompany&) = delete;
  CampaignTestCompany& operator=(const CampaignTestCompany&) = delete;

  // The numbers stamped as dialled, in list order.
  QStringList dialled() const {
    QStringList numbers;
    for (const QStringList& row :
         testQuery("SELECT customer_no FROM tb_ctd_phone_list WHERE comp_id = :comp "
                   "AND dial_time IS NOT NULL ORDER BY idx",
                   "customer_no", {{QStringLiteral("comp"), id}})) {
      numbers << row.at(0);
    }
    return numbers;
  }

  const QString id;

 private:
  void add(const QString& customer, const QString& dnis) {
    testQuery(
        "INSERT INTO tb_ctd_phone_list (comp_id, agent_id, campain_name, customer_no, dnis) "
        "VALUES (:comp, 'AG01', :campaign, :customer, :dnis)",
        "",
        {{QStringLiteral("comp"), id},
         {QStringLiteral("campaign"), kTestCampaign},
         {QStringLiteral("customer"), customer},
         {QStringLiteral("dnis"), dnis}});
  }
  void remove() {
    testQuery("DELETE FROM tb_ctd_phone_list WHERE comp_id = :comp", "",
              {{QStringLiteral("comp"), id}});
  }
};
