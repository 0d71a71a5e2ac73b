// The core tests' desk: an AgentDesk with the real control logged in as AG01 at
// extension 2001, timers fired by hand and prompts recorded, against the simulator of
// `SimDesk` (or a serving session of the test's own).
#pragma once

#include <QCoreApplication>

#include <memory>
#include <thread>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "sim_support.h"

namespace agentdesk::testing {

// A desk logged in as AG01 at extension 2001 against `port`, timers fired by hand.
struct Desk {
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control{timers};  // its initialisation and 500 ms tick fired by hand too
  FakeClock sessionClock;
  std::unique_ptr<AgentDesk> desk;
  QStringList captions;
  int quits = 0;
  int closes = 0;
  QString messagePanel;
  CallPanel panel = CallPanel::Unchanged;

  explicit Desk(int port) {
    qputenv("AGENTDESK_CTI_PORT", QByteArray::number(port));
    session.AgentID = QStringLiteral("AG01");
    session.AgentPassword = QStringLiteral("1111");
    session.ExtensionNo = QStringLiteral("2001");
    session.CTIServerIP = QStringLiteral("127.0.0.1");
    session.AutoHangup = false;
    TMyCollectionItem service;
    service.DnisNo = QStringLiteral("0270001000");
    service.ServiceNo = QStringLiteral("15881000");
    service.ServiceName = QStringLiteral("대표번호");
    services.add(service);
    deskLog.setScreenLogOn(true);
    control.setSessionClock(FakeClock::read, &sessionClock);
    desk = std::make_unique<AgentDesk>(control, session, services, deskLog, prompts, timers);
    desk->agentOptionsLoaded();
    QObject::connect(desk.get(), &AgentDesk::stateCaptionChanged,
                     [this](const QString& c) { captions << c; });
    QObject::connect(desk.get(), &AgentDesk::quitRequested, [this] { ++quits; });
    QObject::connect(desk.get(), &AgentDesk::closeRequested, [this] { ++closes; });
    QObject::connect(desk.get(), &AgentDesk::messagePanelChanged,
                     [this](const QString& t, bool) { messagePanel = t; });
    QObject::connect(desk.get(), &AgentDesk::panelChanged, [this](CallPanel p) { panel = p; });
  }

  void pump() {
    control.dispatch();
    QCoreApplication::processEvents();
  }
  template <typename Done>
  bool until(Done done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Runs the event loop alone, as an idle desktop does, until `done` holds or about three
  // seconds have passed: no dispatch pass but those the control starts itself.
  template <typename Done>
  bool idleUntil(Done done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool logged(const QString& part) const {
    for (const QString& line : deskLog.screenLines()) {
      if (line.contains(part)) return true;
    }
    return false;
  }
  bool loginAndWait() {
    desk->onInitializeEvent();
    if (!until([&] { return desk->cti().isPhoneConnected() && desk->agentState() > 0; })) {
      return false;
    }
    desk->mWaitCallClick();
    return until([&] { return desk->agentState() == state::kWaiting; });
  }
};

// The database's side of the simulator's roster (names and groups of AG01 to AG03): the
// directory the CTI client merges the server's agent list with.
inline void AddRosterAgents(AgentDirectory& agents) {
  const char* rows[][4] = {{"AG01", "김민준", "G100", "상담1팀"},
                           {"AG02", "이서연", "G100", "상담1팀"},
                           {"AG03", "박지훈", "G200", "상담2팀"}};
  for (const auto& r : rows) {
    TAgent_List2 e;
    e.AgentID = QString::fromUtf8(r[0]);
    e.AgentName = QString::fromUtf8(r[1]);
    e.GroupID = QString::fromUtf8(r[2]);
    e.GroupName = QString::fromUtf8(r[3]);
    agents.append(e);
  }
}

struct SimDesk {
  simtest::SimThread sim;
  simtest::Control console{sim.controlPort()};
  Desk d{sim.rpcPort()};
};

}  // namespace agentdesk::testing
