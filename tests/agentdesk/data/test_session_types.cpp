/*
 * Checks the lookup and capacity rules of the session's data holders. These are the service list,
 * searched by full called number, by its last four digits and by service number; the agent
 * directory, whose slots are numbered from 1; and the CRM company table, with its fixed capacity.
 */
#include "agentdesk/data/agent_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace agentdesk;

TEST(TMyCollection, SearchesFindTheFirstExactMatchOrMinusOne) {
  TMyCollection services;
  // The four-digit key is derived from the called number: "0270001000" gives "1000". So entries 0
  // and 3 share the key "1000", and entries 0 and 2 share a service number.
  auto item = [](const char* dnis, const char* serviceNo) {
    TMyCollectionItem i;
    i.DnisNo = QString::fromUtf8(dnis);
    i.DnisNo_Four = i.DnisNo.right(4);
    i.ServiceNo = QString::fromUtf8(serviceNo);
    return i;
  };
  services.add(item("0270001000", "15881000"));
  services.add(item("0270002000", "15882000"));
  services.add(item("0270001001", "15881000"));
  services.add(item("0390001000", "16440000"));

  // Entries 0 and 2 both carry this service number, and the first of them wins.
  EXPECT_EQ(services.IndexOfServiceNo(QStringLiteral("15881000")), 0);
  EXPECT_EQ(services.IndexOfDnisNo(QStringLiteral("0270001001")), 2);
  EXPECT_EQ(services.IndexOfDnisNo_Four(QStringLiteral("1000")), 0);
  EXPECT_EQ(services.IndexOfDnisNo(QStringLiteral("027000100")), -1);  // no partial match
  // An empty key matches nothing and gives -1.
  EXPECT_EQ(services.IndexOfServiceNo(QString()), -1);
}

TEST(AgentDirectory, HoldsSlotsOneTo1024) {
  auto directory = std::make_unique<AgentDirectory>();
  for (int n = 1; n <= AgentDirectory::kCapacity; ++n) {
    TAgent_List2 agent;
    agent.AgentID = QStringLiteral("AG%1").arg(n);
    ASSERT_TRUE(directory->append(agent));
  }
  TAgent_List2 extra;
  extra.AgentID = QStringLiteral("AG1025");
  // Once kCapacity slots (1024) are filled, append refuses and the count stays at 1024.
  EXPECT_FALSE(directory->append(extra));
  EXPECT_EQ(directory->count(), 1024);
  EXPECT_EQ((*directory)[1].AgentID, QStringLiteral("AG1"));
  // find answers with the slot number, which starts at 1, so 0 means not found.
  EXPECT_EQ(directory->find(QStringLiteral("AG1024")), 1024);
  EXPECT_EQ(directory->find(QStringLiteral("AG1025")), 0);

  directory->setCount(2);  // slots beyond the count are not searched
  EXPECT_EQ(directory->find(QStringLiteral("AG3")), 0);
}

TEST(CrmCompanyTable, HoldsFiftyEntriesStartingNotConnected) {
  CrmCompanyTable table;
  for (int i = 0; i < CrmCompanyTable::kCapacity; ++i)
    ASSERT_TRUE(table.add({QStringLiteral("T%1").arg(i), {}, 1}));
  EXPECT_FALSE(table.add({QStringLiteral("T50"), {}, 1}));
  EXPECT_EQ(table.count(), 50);
  // The entries passed to add give no status, yet the last slot reads as the not-connected text,
  // so every added entry starts with it.
  EXPECT_EQ(table.entry(49).Status, QStringLiteral("미연결"));
}

}  // namespace
