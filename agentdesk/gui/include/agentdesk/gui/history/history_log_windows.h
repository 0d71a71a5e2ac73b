// The three history windows: the call log TfrmCall_Log_PM62 ("개인내역", the agent's
// own calls), the customer log TfrmCustomer_Log_PM62 ("전체내역", every agent's calls by
// group and agent) and the missed-call log TfrmMissCall_Log_PM62 ("미연결콜 내역").
// Frameless pages: the main window's history tabs hold them, or the separate history
// window (TfrmMainLog_PM62) when the history opens as a window of its own.
//
// One class does the work of all three, HistoryLogWindow: the filter bar, the search
// through the window's own database connection (connected for one search), the grid
// with its buttons and their actions. The three differ only in their procedure, their
// columns and their filters.
#pragma once

#include <QVector>
#include <QWidget>

#include "agentdesk/core/history_rules.h"
#include "agentdesk/data/db_connection.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace agentdesk {

class AgentDesk;
class Clock;
class DeskLog;
class GridButtonDelegate;
class MakeCallSequence;
class TdmMySql_PM62;
class TfrmMemo_PM62;
class UserPrompts;
struct AgentSession;

// What the history windows use of the desktop.
struct HistoryServices {
  AgentDesk* desk;  // the agent's state, the auto-wait timer, the recording playback
  AgentSession* session;
  UserPrompts* prompts;
  TdmMySql_PM62* dataModule;     // filters, memo, block list, service check
  MakeCallSequence* makeCall;    // the "T" buttons (none: they do not dial)
  HistorySession* history;       // shared by every history window of the run
  const Clock* clock = nullptr;  // the machine's clock when none is given
};

class HistoryLogWindow : public QWidget {
  Q_OBJECT

 public:
  // What a grid column shows.
  enum class Cell {
    ServiceName,
    GroupName,
    AgentName,
    InTime,      // with the recording's stop button "X"
    Direction,   // "I"/"O", with recordings a button that plays the call's
    Caller,      // as shown
    CallerDial,  // "T"
    Called,      // as shown
    CalledDial,  // "T"
    Memo,        // with the memo button "M"
    CallerFull,  // hidden
    CalledFull,  // hidden
    CallNo,
    AgentId,
    Status,
    Reject,  // "수신거부", with RejectUse only
    Blank,
  };
  struct Column {
    Cell cell;
    const char* header;
    int width;  // 0: hidden
  };

  // Prepares the window after login: the period from yesterday to today, the empty
  // grid, and (customer and missed-call logs) the group and agent filters, locked to the
  // agent's group for the company that wants it.
  void FormShow();
  // The period from the day before now to today (also when the history area opens).
  void resetPeriod();
  // "검 색": the large-result question, then the search.
  void bOKClick();
  // The search itself. 1 when rows came back, else 0.
  int SELECT_CTI_Call_Log();
  // A grid button, as a click on it runs it.
  void ButtonClick(int row, int column);

  HistoryLog log() const { return log_; }
  // The grid column showing `cell` (-1 when this log has none).
  int columnOf(Cell cell) const;
  // The caption of the button in a grid cell ("" when the cell has none) and where it
  // lies in the grid's viewport.
  QString buttonAt(int row, int column) const;
  QRect buttonRect(int row, int column) const;
  // Large-result mode: the "T" and "M" buttons show letters.
  bool buttonsAsLetters() const;

  QDateEdit* startDate() const { return dtStart_; }
  QDateEdit* endDate() const { return dtEnd_; }
  QComboBox* callerFilter() const { return cbCall_ID_; }
  QComboBox* dnisFilter() const { return cbDnis_ID_; }
  QLineEdit* rowLimit() const { return eRowLimet_; }
  QLineEdit* resultCount() const { return eNumOfResult_; }
  QComboBox* callTypeFilter() const { return cbCallType_; }  // none in the missed-call log
  QComboBox* groupFilter() const { return cbGroupID_; }      // none in the call log
  QComboBox* agentFilter() const { return cbAgentID_; }      // none in the call log
  QLineEdit* memoFilter() const { return eStrMemo_; }        // customer log only
  QPushButton* searchButton() const { return bOK_; }
  QTableWidget* grid() const { return grid_; }

 signals:
  // The memo window is open and waits for the agent (tests answer it from here).
  void memoWindowOpened(TfrmMemo_PM62* memo);

 protected:
  HistoryLogWindow(HistoryServices services, HistoryLog log, QVector<Column> columns,
                   QWidget* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildFilterBar();
  void Init_Grid();
  void fillRow(int row, const CallRecordRow& record);
  void loadAgents(const QString& groupId);
  void cbGroupIDClick(int index);
  RecordNumbers numbersAt(int row) const;
  QString cellText(int row, Cell cell) const;
  void stopRecording();
  void playRecording(int row);
  void callBack(int row, bool caller);
  void editMemo(int row);
  void blockCaller(int row);
  const Clock& clock() const;

  HistoryServices s_;
  const HistoryLog log_;
  const QVector<Column> columns_;
  DbConnection db_;
  QDateEdit* dtStart_ = nullptr;
  QDateEdit* dtEnd_ = nullptr;
  QComboBox* cbCall_ID_ = nullptr;
  QComboBox* cbDnis_ID_ = nullptr;
  QLineEdit* eRowLimet_ = nullptr;
  QLineEdit* eNumOfResult_ = nullptr;
  QComboBox* cbCallType_ = nullptr;
  QComboBox* cbGroupID_ = nullptr;
  QComboBox* cbAgentID_ = nullptr;
  QLineEdit* eStrMemo_ = nullptr;
  QPushButton* bOK_ = nullptr;
  QTableWidget* grid_ = nullptr;
  GridButtonDelegate* buttons_ = nullptr;
};

class TfrmCall_Log_PM62 final : public HistoryLogWindow {
  Q_OBJECT

 public:
  explicit TfrmCall_Log_PM62(HistoryServices services, QWidget* parent = nullptr);
};

class TfrmCustomer_Log_PM62 final : public HistoryLogWindow {
  Q_OBJECT

 public:
  explicit TfrmCustomer_Log_PM62(HistoryServices services, QWidget* parent = nullptr);
};

class TfrmMissCall_Log_PM62 final : public HistoryLogWindow {
  Q_OBJECT

 public:
  explicit TfrmMissCall_Log_PM62(HistoryServices services, QWidget* parent = nullptr);
};

}  // namespace agentdesk
