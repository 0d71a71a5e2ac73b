// The small building blocks the call dialogs share: their buttons, grids and labels in
// the desktop's look, and the services page (the company's service numbers with a search
// by name or number) of the make-call and transfer dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "agentdesk/data/db_query.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace agentdesk {

class HotSpotBar;
class DbConnection;
class TMyCollection;
class UserPrompts;

// A flat button; `primary` in the accent colour. It never answers Enter as a default
// button: Enter belongs to the dialog's fields.
QPushButton* ActionButton(const QString& text, QWidget* parent, bool primary = false);
// A read-only grid that selects whole rows, with the given column headers.
QTableWidget* MakeGrid(QWidget* parent, const QStringList& headers);
QString CellText(const QTableWidget* grid, int row, int column);
void SetCell(QTableWidget* grid, int row, int column, const QString& text);
// A label in the muted colour of the field captions.
QLabel* MutedLabel(const QString& text, QWidget* parent);

// The dark title strip of a frameless call window, `height` high across `width`: its
// title on the left and the hot spot "종료" on the right, which closes the window;
// dragging the strip elsewhere moves the window. `title` (optional) receives the label.
HotSpotBar* AddTitleStrip(QWidget* window, int width, int height, const QString& titleText,
                          QLabel** title = nullptr);

// The services page: grid "서비스명" / "서비스번호" and the two search boxes. It starts
// with the agent's inbound services, sorted by name; a search replaces the rows with the
// database's answer in its order.
class ServicesPage final : public QWidget {
  Q_OBJECT

 public:
  ServicesPage(DbConnection& db, UserPrompts& prompts, QString companyId, DbMessages searchMessages,
               QWidget* parent = nullptr);

  void showServices(const TMyCollection& services);
  void search(bool byName);

  QTableWidget* grid() const { return grid_; }
  QLineEdit* nameSearch() const { return name_; }
  QLineEdit* numberSearch() const { return number_; }

 signals:
  // A click (or double click) on a row: its service number.
  void serviceClicked(const QString& serviceNo);
  void serviceDoubleClicked(const QString& serviceNo);

 private:
  DbConnection& db_;
  UserPrompts& prompts_;
  QString companyId_;
  DbMessages messages_;
  QTableWidget* grid_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* number_ = nullptr;
};

}  // namespace agentdesk
