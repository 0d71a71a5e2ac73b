/*
 * Dials campaign numbers that CampaignSource supplies, by hand one row at a time or automatically
 * from the first row. DatabaseCampaignSource loads the rows and records each dialled customer.
 * ClickToDial keeps the loaded rows, dials through MakeCallSequence and reloads afterwards.
 * Automatic mode keeps its running flag in the shared session and uses Timer_Auto_ with
 * nextCallDue_, so a hang-up re-arms the next call after a pause.
 */
#include "agentdesk/core/click_to_dial.h"

#include <algorithm>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/outgoing_call.h"

namespace agentdesk {
DatabaseCampaignSource::DatabaseCampaignSource(const AgentSession& session, UserPrompts& prompts,
                                               DeskLog& log)
    : session_(session), prompts_(prompts), log_(log), db_(DialogDbSettings(session)) {}

bool DatabaseCampaignSource::load(QVector<CampaignNumber>* rows) {
  // The settings are taken from the session again on each use, so a changed session applies to the
  // next load or mark.
  db_.setSettings(DialogDbSettings(session_));
  return LoadCampaignNumbers(db_, prompts_, session_.AgentID, session_.CompanyID, kCount, rows)
      .ok();
}

void DatabaseCampaignSource::markDialled(const QString& customer) {
  db_.setSettings(DialogDbSettings(session_));
  const DbOutcome outcome =
      MarkCampaignNumberDialled(db_, customer, session_.AgentID, session_.CompanyID);
  // A failed mark is only logged; the dial it follows is not undone.
  if (!outcome.ok()) {
    log_.AddLog(QStringLiteral("C2D 발신 기록 ERROR...... %1: %2").arg(customer, outcome.error));
  }
}

ClickToDial::ClickToDial(AgentDesk& desk, AgentSession& session, MakeCallSequence& calls,
                         CampaignSource& source, TimerFactory& timers, QObject* parent)
    : QObject(parent),
      desk_(desk),
      session_(session),
      calls_(calls),
      source_(source),
      Timer_Auto_(timers.make("Timer_Auto")) {
  Timer_Auto_->onTimeout([this] { onTimer(); });
}

ClickToDial::~ClickToDial() = default;

bool ClickToDial::reload() {
  if (!source_.load(&rows_)) return false;
  emit rowsChanged();
  return true;
}

bool ClickToDial::dialRow(int row) {
  // A click that arrives while a dial runs (its CTI calls let events through) is ignored.
  if (dialling_) return false;
  // Rows are 1-based: row 1 is rows_[0].
  if (row < 1 || row > rows_.size()) return false;
  const CampaignNumber number = rows_.at(row - 1);
  // A refused row stays in the list and the method returns false.
  if (!Diallable(number) || !MayStartCall(desk_.agentState())) return false;
  dialling_ = true;
  placeCall(number);
  // The dialled row is removed locally first, so the view drops it even if the reload below fails
  // and leaves rows_ as it is.
  rows_.remove(row - 1);
  emit rowsChanged();
  reload();
  dialling_ = false;
  return true;
}

void ClickToDial::placeCall(const CampaignNumber& number) {
  calls_.acceptDial(number.customer, number.customer, number.dnis, number.dnis);
  emit dialled(number.customer, number.dnis);
  calls_.dialOut();
  // Dialled or refused by the server (which the CTI client logged), the number is done:
  // the agent moves on to the next one.
  source_.markDialled(number.customer);
}

bool ClickToDial::running() const { return session_.C2DRunning; }

void ClickToDial::startAuto() {
  session_.C2DRunning = true;
  Timer_Auto_->start(kShortPauseMs);
  nextCallDue_ = true;
  emit runningChanged(true);
}

void ClickToDial::stopAuto() {
  session_.C2DRunning = false;
  Timer_Auto_->stop();
  nextCallDue_ = false;
  emit runningChanged(false);
}

// Example: option 1 gives kShortPauseMs. Otherwise an interval below kMinPauseSeconds is raised to
// it, and one above kMaxPauseSeconds is lowered to it, before the value is turned into
// milliseconds.
int ClickToDial::PauseAfterHangupMs(const AgentSession& session) {
  if (session.C2DAutoOption == 1) return kShortPauseMs;
  return std::clamp(session.C2DAutoInterval, kMinPauseSeconds, kMaxPauseSeconds) * 1000;
}

void ClickToDial::rearmAfterHangup() {
  // After stopAuto, hang-ups no longer schedule calls.
  if (!session_.C2DRunning) return;
  nextCallDue_ = true;
  Timer_Auto_->start(PauseAfterHangupMs(session_));
}

void ClickToDial::onTimer() {
  if (!nextCallDue_) return;
  // The timer is stopped whether or not the dial succeeds. After a refused row, the next dial
  // waits for rearmAfterHangup or startAuto.
  Timer_Auto_->stop();
  // Cleared before the dial, so that a hang-up handled while it runs may re-arm.
  nextCallDue_ = false;
  dialRow(1);
}

}  // namespace agentdesk
