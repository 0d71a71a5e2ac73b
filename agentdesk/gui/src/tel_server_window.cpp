/*
 * Shows the call server's connection state per company and its log lines, in a fixed-size
 * top-level window with two tabs. It takes ownership of the local command server and subscribes to
 * three of its signals: log lines, per-company ping status and unavailability notices. It stops
 * the server when destroyed. Status cells are written only through setStatusCell, which colours
 * the two known status texts. The window centres itself on its first show only.
 */
#include "agentdesk/gui/tel_server_window.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include "agentdesk/crm/local_command_server.h"
#include "agentdesk/data/agent_session.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr int kWidth = 396;
constexpr int kHeight = 316;
// ShowLogView clears the list once it holds more than this many lines.
constexpr int kMaxLogLines = 500;

// These texts are both what the status column shows and what setStatusCell compares to pick a
// colour.
const QString kConnected = QStringLiteral("연결 중");
const QString kNotConnected = QStringLiteral("미연결");

}  // namespace

// The window flags give a top-level window with a title and only a close button.
TfrmTelServer_PM62::TfrmTelServer_PM62(const CrmCompanyTable& companies,
                                       std::unique_ptr<crm::LocalCommandServer> server,
                                       QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      server_(std::move(server)) {
  setWindowTitle(QStringLiteral("콜서버 접속 정보"));
  setFixedSize(kWidth, kHeight);
  setFont(look::UiFont(12));
  setAutoFillBackground(true);
  // The palette colour takes effect only because auto-fill is on.
  QPalette background = palette();
  background.setColor(QPalette::Window, look::kWork);
  setPalette(background);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  // Hidden until showServerLink(false) reports the link down.
  lbServerLink_ = new QLabel(QStringLiteral("CTI 서버 재접속 중"), this);
  lbServerLink_->setFont(look::UiFont(12, true));
  QPalette warning = lbServerLink_->palette();
  warning.setColor(QPalette::WindowText, look::kDanger);
  lbServerLink_->setPalette(warning);
  lbServerLink_->hide();
  layout->addWidget(lbServerLink_);
  PageControl1_ = new QTabWidget(this);
  layout->addWidget(PageControl1_);

  // "접속 상태": one row per company.
  auto* statusPage = new QWidget;
  auto* statusLayout = new QVBoxLayout(statusPage);
  statusLayout->setContentsMargins(4, 4, 4, 4);
  // The third, unnamed column holds the connection status written by setStatusCell.
  sgClientList_ =
      MakeGrid(statusPage, {QStringLiteral("업체코드"), QStringLiteral("업체명"), QString()});
  // Fixed widths of 89, 166 and 112 add up to 367 pixels.
  sgClientList_->horizontalHeader()->setStretchLastSection(false);
  sgClientList_->setColumnWidth(0, 89);
  sgClientList_->setColumnWidth(1, 166);
  sgClientList_->setColumnWidth(2, 112);
  sgClientList_->setSelectionMode(QAbstractItemView::NoSelection);
  sgClientList_->setFocusPolicy(Qt::NoFocus);
  // Rows follow the table's order. Ping_Status later finds a row by the code in column 0.
  sgClientList_->setRowCount(companies.count());
  for (int row = 0; row < companies.count(); ++row) {
    const TTel_Client& company = companies.entry(row);
    SetCell(sgClientList_, row, 0, company.Code);
    SetCell(sgClientList_, row, 1, company.Name);
    setStatusCell(row, company.Status);
  }
  statusLayout->addWidget(sgClientList_);
  PageControl1_->addTab(statusPage, QStringLiteral("접속 상태"));

  // "로그": the server's lines while "로그 보기" is checked.
  auto* logPage = new QWidget;
  auto* logLayout = new QVBoxLayout(logPage);
  logLayout->setContentsMargins(4, 4, 4, 4);
  cbLogView_ = new QCheckBox(QStringLiteral("로그 보기"), logPage);
  cbLogView_->setChecked(false);
  logLayout->addWidget(cbLogView_);
  lbListView_pm62_ = new QListWidget(logPage);
  lbListView_pm62_->setObjectName(QStringLiteral("lbListView_pm62"));
  lbListView_pm62_->setFont(look::UiFont(11));
  logLayout->addWidget(lbListView_pm62_, 1);
  PageControl1_->addTab(logPage, QStringLiteral("로그"));

  // With no server, no signals are connected and the grid keeps the statuses from the table.
  if (server_) {
    // Emitted by the connection threads: queued to this (the user-interface) thread.
    connect(server_.get(), &crm::LocalCommandServer::logLine, this,
            &TfrmTelServer_PM62::ShowLogView);
    connect(server_.get(), &crm::LocalCommandServer::pingStatus, this,
            &TfrmTelServer_PM62::Ping_Status);
    connect(server_.get(), &crm::LocalCommandServer::unavailable, this,
            &TfrmTelServer_PM62::showUnavailable);
  }
}

TfrmTelServer_PM62::~TfrmTelServer_PM62() {
  // Stopping happens in the destructor body, while the window is still whole and before server_ is
  // destroyed.
  if (server_) server_->stop();
}

// Each call replaces the column 2 item. Any status text other than the two constants keeps the
// default colour.
void TfrmTelServer_PM62::setStatusCell(int row, const QString& status) {
  auto* item = new QTableWidgetItem(status);
  item->setFont(look::UiFont(12, true));
  if (status == kConnected) {
    item->setForeground(look::kAccent);
  } else if (status == kNotConnected) {
    item->setForeground(look::kDanger);
  }
  sgClientList_->setItem(row, 2, item);
}

// Only the first row whose code matches is updated, and an unknown code is ignored. For example,
// ("A01", "CONNECT") sets that row to kConnected in accent colour; any other status text gives
// kNotConnected.
void TfrmTelServer_PM62::Ping_Status(const QString& code, const QString& status) {
  for (int row = 0; row < sgClientList_->rowCount(); ++row) {
    if (CellText(sgClientList_, row, 0) != code) continue;
    setStatusCell(row, status == QLatin1String("CONNECT") ? kConnected : kNotConnected);
    return;
  }
}

void TfrmTelServer_PM62::showServerLink(bool up) { lbServerLink_->setVisible(!up); }

// Lines that arrive while the window is hidden or the box is unchecked are dropped, not buffered.
// The newest line goes on top. At 501 lines the next one clears the list first, leaving just that
// line.
void TfrmTelServer_PM62::ShowLogView(const QString& line) {
  if (!isVisible() || !cbLogView_->isChecked()) return;
  if (lbListView_pm62_->count() > kMaxLogLines) lbListView_pm62_->clear();
  lbListView_pm62_->insertItem(0, line);
}

// This insert skips the size check; the next ShowLogView call applies it.
void TfrmTelServer_PM62::showUnavailable(const QString& text) {
  // Not subject to "로그 보기": the agent must find it whenever the window is opened.
  lbListView_pm62_->insertItem(
      0, QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) +
             QLatin1String("] ") + text);
}

// Centring uses the frame geometry so the title bar is included. The centred_ flag keeps the
// user's position on later shows.
void TfrmTelServer_PM62::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace agentdesk
