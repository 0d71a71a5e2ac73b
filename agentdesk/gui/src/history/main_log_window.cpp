/*
 * A top-level window holding three empty tab pages, with a monitoring button in the tab bar's
 * corner. On its first show it hands the pages to the HistoryWindows that owns it, which fills
 * them with the log windows. The monitoring button forwards clicks as
 * HistoryWindows::monitoringRequested. It is shown only when the session's group is
 * administrators.
 */
#include "agentdesk/gui/history/main_log_window.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "agentdesk/data/agent_session.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "agentdesk/gui/history/history_windows.h"
#include "common/widgets/look.h"

namespace agentdesk {

TfrmMainLog_PM62::TfrmMainLog_PM62(HistoryWindows& windows, QWidget* parent)
    : QWidget(parent, Qt::Window), windows_(windows) {
  setWindowTitle(QStringLiteral("통화내역"));
  setFont(look::UiFont(12));
  setMinimumSize(704, 473);
  resize(760, 520);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look::kWork);
  setPalette(palette);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  AdvPageControl2_ = new QTabWidget(this);
  AdvPageControl2_->setDocumentMode(true);
  // The tab order must match createOn's arguments: page 0 gets the call log, page 1 the customer
  // log, page 2 the missed-call log.
  for (const char* title : {"개인내역", "전체내역", "미연결콜 내역"}) {
    AdvPageControl2_->addTab(new QWidget(AdvPageControl2_), QString::fromUtf8(title));
  }
  AdvPageControl2_->setCurrentIndex(0);
  bMonitering_ = ActionButton(QStringLiteral("모니터링"), AdvPageControl2_);
  bMonitering_->setFont(look::UiFont(11));
  AdvPageControl2_->setCornerWidget(bMonitering_, Qt::TopRightCorner);
  // This is a signal-to-signal connection, so a click re-emits on HistoryWindows.
  connect(bMonitering_, &QPushButton::clicked, &windows_, &HistoryWindows::monitoringRequested);
  layout->addWidget(AdvPageControl2_);
}

void TfrmMainLog_PM62::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent also fires on every restore from minimized. Without created_, each one would rebuild
  // the log windows.
  if (!created_) {
    created_ = true;
    FormShow();
  }
}

void TfrmMainLog_PM62::FormShow() {
  windows_.createOn(AdvPageControl2_->widget(0), AdvPageControl2_->widget(1),
                    AdvPageControl2_->widget(2));
  // The administrators check is made only once, on the first show.
  bMonitering_->setVisible(windows_.session().GroupID == QLatin1String("administrators"));
}

}  // namespace agentdesk
