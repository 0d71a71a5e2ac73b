// TfrmMakeCall_PM62: the make-call dialog ("전화걸기"). The agent types or picks the
// number to dial and picks the caller ID (CID) from the company's services; nine speed
// dials (Ctrl+1 to Ctrl+9) and the Enter behaviour are kept per agent. The dialog does
// not dial: accepting checks the input, fills the outgoing-call state and closes with
// OK; the make-call sequence then dials.
#pragma once

#include <QVector>

#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/db_connection.h"
#include "agentdesk/gui/dialogs/call_dialog_frame.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace agentdesk {

class AgentDesk;
class DeskLog;
class MakeCallSequence;
class ServicesPage;
class TMyCollection;
class TdmMySql_PM62;
class UserPrompts;
struct AgentSession;

class TfrmMakeCall_PM62 final : public CallDialogFrame {
  Q_OBJECT

 public:
  struct Services {
    AgentDesk* desk;
    AgentSession* session;
    const TMyCollection* services;
    MakeCallSequence* makeCall;
    TdmMySql_PM62* dataModule;  // the CID drop-down of the speed dials
    DeskLog* log;
    UserPrompts* prompts;
  };

  TfrmMakeCall_PM62(Services services, QWidget* mainWindow);

  // Accepting by any of its ways (button, Enter, double click, Ctrl+digit).
  void bMakeCallClick();
  // Speed-dial row 1 to 9: fills the fields; `accept` then accepts (double click, Ctrl+digit).
  void pickSpeedDial(int hotkey, bool accept);

  // For tests and the demo.
  QLineEdit* dialNumber() const { return eDialNum_; }
  QLineEdit* callerId() const { return eCID_; }
  QTableWidget* serviceGrid() const;
  QTableWidget* speedDialGrid() const { return adsg_DialList_; }
  QTabWidget* pages() const { return AdvOfficePager2_; }
  QComboBox* hotKeyBox() const { return cbHotKey_; }
  QLineEdit* personPhone() const { return ePersonPhone_; }
  QLineEdit* personName() const { return ePersonName_; }
  QComboBox* callbackList() const { return ccbCallBack_List_; }
  QPushButton* saveSpeedDialButton() const { return bDialList_Save_; }
  QLineEdit* serviceNameSearch() const;
  QLineEdit* serviceNoSearch() const;
  QRadioButton* optionButton(int option) const;
  QPushButton* saveOptionButton() const { return bOption_Save_; }

 protected:
  bool closeQuery() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void FormShow();
  void fillServiceGrid();
  void loadSpeedDials();
  void saveSpeedDial();
  void saveOption();
  void onNumberEnter();
  void onDialNumberEdited(const QString& text);

  Services s_;
  DbConnection db_;
  QLineEdit* eDialNum_ = nullptr;
  QLineEdit* eDialNum_Org_ = nullptr;
  QLineEdit* eCID_ = nullptr;
  QPushButton* bMakeCall_ = nullptr;
  QTabWidget* AdvOfficePager2_ = nullptr;
  ServicesPage* servicesPage_ = nullptr;  // adsg_CIDList with eServiceName and eServiceNo
  QTableWidget* adsg_DialList_ = nullptr;
  QComboBox* cbHotKey_ = nullptr;
  QLineEdit* ePersonPhone_ = nullptr;
  QLineEdit* ePersonName_ = nullptr;
  QComboBox* ccbCallBack_List_ = nullptr;
  QPushButton* bDialList_Save_ = nullptr;
  QRadioButton* options_[3] = {};
  QPushButton* bOption_Save_ = nullptr;
};

}  // namespace agentdesk
