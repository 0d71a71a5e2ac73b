// TfrmMakeCall_C2D: the click-to-dial window ("C2D 전화걸기"). It lists the outbound
// campaign numbers the database assigns to the agent, five at a time; a click on a
// number (either number button of a row) dials that row's customer with the row's
// caller ID. With the option C2D_AutoCall the agent can start and stop automatic
// dialling, which calls the next customer a fixed pause after each hang-up.
//
// The window is shown without waiting and stays open beside the main window. It frees
// itself when it closes (WA_DeleteOnClose): its owner keeps a QPointer to it and
// creates it again when it is gone. While automatic dialling runs, closing asks first;
// the main window's hang-up handling re-arms the automatic mode through
// clickToDial().rearmAfterHangup().
#pragma once

#include "agentdesk/core/click_to_dial.h"
#include "agentdesk/gui/dialogs/call_dialog_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace agentdesk {

class AgentDesk;
class DeskLog;
class MakeCallSequence;
class TimerFactory;
class UserPrompts;
struct AgentSession;

class TfrmMakeCall_C2D final : public CallDialogFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 341;
  static constexpr int kHeight = 290;

  TfrmMakeCall_C2D(AgentDesk& desk, AgentSession& session, MakeCallSequence& makeCall, DeskLog& log,
                   UserPrompts& prompts, TimerFactory& timers, QWidget* mainWindow);
  ~TfrmMakeCall_C2D() override;

  ClickToDial& clickToDial() { return clickToDial_; }

  // For tests.
  QTableWidget* grid() const { return adsg_C2D_List_; }
  // The button of a grid row (0 = the first) in column 1 (customer number) or 2 (caller
  // ID); nullptr when the cell has none.
  QPushButton* numberButton(int row, int column) const;
  QLineEdit* dialNumber() const { return eDialNum_; }
  QLineEdit* callerId() const { return eCID_; }
  QLabel* autoLabel() const { return Label2_; }
  QPushButton* listButton() const { return bGet_List_; }
  QPushButton* startButton() const { return bbC2D_Auto_Start_; }
  QPushButton* stopButton() const { return bbC2D_Auto_Stop_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool closeQuery() override;

 private:
  void fillGrid();
  void showAutoMode();

  AgentSession& session_;
  UserPrompts& prompts_;
  DatabaseCampaignSource source_;
  ClickToDial clickToDial_;

  QLineEdit* eDialNum_ = nullptr;
  QLineEdit* eCID_ = nullptr;
  QTableWidget* adsg_C2D_List_ = nullptr;
  QLabel* Label2_ = nullptr;
  QPushButton* bGet_List_ = nullptr;
  QPushButton* bbC2D_Auto_Start_ = nullptr;
  QPushButton* bbC2D_Auto_Stop_ = nullptr;
};

}  // namespace agentdesk
