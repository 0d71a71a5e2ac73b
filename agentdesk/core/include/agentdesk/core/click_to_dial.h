// Click-to-dial: the outbound campaign numbers the database assigns to the agent, five
// at a time, each dialled with one click (or by the automatic mode) with the caller ID
// that comes with it. Dialling fills the outgoing-call state like an accepted make-call
// dialog, sets the caller ID and places the call through the CTI client directly, marks
// the number dialled in the database (so that no later load offers it again) and loads
// the list afresh.
//
// Automatic mode: starting it dials row 1 two seconds later; after every hang-up the
// main window's hang-up handling calls rearmAfterHangup(), which dials row 1 again after
// the configured pause, so that the campaign proceeds call by call until it is stopped.
// The session's C2DRunning is the mode's running flag.
//
// Everything runs on the user-interface thread. No widgets here: the window shows the
// rows and forwards the clicks.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

#include "agentdesk/core/desk_timer.h"
#include "agentdesk/data/call_dialog_queries.h"

namespace agentdesk {

class AgentDesk;
class DeskLog;
class MakeCallSequence;
class UserPrompts;
struct AgentSession;

// Where the campaign numbers come from and where a dial is recorded.
class CampaignSource {
 public:
  virtual ~CampaignSource() = default;
  // The agent's next numbers into `rows`; false when loading failed (its message was
  // shown and `rows` is left as it was).
  virtual bool load(QVector<CampaignNumber>* rows) = 0;
  // The number was dialled: it is not to be offered again.
  virtual void markDialled(const QString& customer) = 0;
};

// The numbers of the database: the agent's (AgentID, CompanyID) through a private
// connection with the data module's settings, opened and closed around each query.
class DatabaseCampaignSource final : public CampaignSource {
 public:
  static constexpr int kCount = 5;  // numbers per load

  DatabaseCampaignSource(const AgentSession& session, UserPrompts& prompts, DeskLog& log);

  bool load(QVector<CampaignNumber>* rows) override;
  // A failure is written to the log only: the call went out all the same.
  void markDialled(const QString& customer) override;

 private:
  const AgentSession& session_;
  UserPrompts& prompts_;
  DeskLog& log_;
  DbConnection db_;
};

class ClickToDial final : public QObject {
  Q_OBJECT

 public:
  // The text that marks a row as not to be dialled (the list's closing row has it in
  // both number cells); a row with it in either number cell is never dialled.
  static inline const QString kEnd = QStringLiteral("END");
  static bool Diallable(const CampaignNumber& number) {
    return number.customer != kEnd && number.dnis != kEnd;
  }
  // Pause before the first automatic call, and after a hang-up with option 1.
  static constexpr int kShortPauseMs = 2000;
  // The configured pause (option 2) is kept within these seconds.
  static constexpr int kMinPauseSeconds = 1;
  static constexpr int kMaxPauseSeconds = 3600;

  ClickToDial(AgentDesk& desk, AgentSession& session, MakeCallSequence& calls,
              CampaignSource& source, TimerFactory& timers, QObject* parent = nullptr);
  ~ClickToDial() override;

  // The rows of the list, row 1 first.
  const QVector<CampaignNumber>& rows() const { return rows_; }

  // Loads the list afresh; false when loading failed (the rows stay as they were).
  bool reload();

  // Dials row `row` (1 = the first): nothing happens while another dial runs, for a row
  // outside the list or one whose number is "END", or when the agent's state does not
  // allow starting a call. True when the call was placed.
  bool dialRow(int row);

  // Automatic mode.
  void startAuto();
  void stopAuto();
  bool running() const;
  bool nextCallDue() const { return nextCallDue_; }
  // After a hang-up while the mode runs: the next call is due after the pause of the
  // session's options.
  void rearmAfterHangup();
  // That pause in milliseconds: kShortPauseMs with option 1, else C2DAutoInterval
  // seconds (kept within kMinPauseSeconds..kMaxPauseSeconds).
  static int PauseAfterHangupMs(const AgentSession& session);

  DeskTimer& timer() { return *Timer_Auto_; }

 signals:
  void rowsChanged();
  // A dial started: the number and the caller ID sent with it.
  void dialled(const QString& number, const QString& callerId);
  void runningChanged(bool running);

 private:
  void onTimer();
  void placeCall(const CampaignNumber& number);

  AgentDesk& desk_;
  AgentSession& session_;
  MakeCallSequence& calls_;
  CampaignSource& source_;
  std::unique_ptr<DeskTimer> Timer_Auto_;
  QVector<CampaignNumber> rows_;
  bool dialling_ = false;
  bool nextCallDue_ = false;
};

}  // namespace agentdesk
