// TfrmIntercept_PM62: the waiting-customers window ("대기중인 고객"). One row per waiting
// customer of the agent's services: the service's name in its colour, and two buttons,
// the service number and the customer's number; a click on either picks that customer
// up. The queue monitor fills, shows and closes it; closing remembers its place.
#pragma once

#include <QWidget>

#include "agentdesk/core/queue_monitor.h"

class QLabel;
class QTableWidget;

namespace agentdesk {

class DeskLog;
class UserPrompts;

class TfrmIntercept_PM62 final : public QWidget {
  Q_OBJECT

 public:
  TfrmIntercept_PM62(DeskLog& log, UserPrompts& prompts, QWidget* mainWindow);

  void setList(const WaitingList& list);
  int rowCount() const;
  // The customer's number of a row (the button's text), for tests.
  QString customerAt(int row) const;

 signals:
  void pick(const QString& customer);
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void place();

  DeskLog& log_;
  UserPrompts& prompts_;
  QWidget* mainWindow_;
  QLabel* Label1_ = nullptr;
  QTableWidget* adsg_CIDList_ = nullptr;
  bool placed_ = false;
};

}  // namespace agentdesk
