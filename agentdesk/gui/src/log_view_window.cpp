/*
 * A fixed-size dialog with a Korean month calendar, used to open the program log of a chosen day.
 * A slim bar of its own replaces the calendar's navigation. Its arrows call showPreviousMonth and
 * showNextMonth, and its label follows currentPageChanged. Activating a day calls
 * MonthCalendar1DblClick, which opens that day's log through OpenDayLog or tells the user that no
 * log file exists.
 */
#include "agentdesk/gui/log_view_window.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/log_file.h"
#include "common/widgets/look.h"

namespace agentdesk {

TfrmPrg_LogView::TfrmPrg_LogView(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), prompts_(prompts) {
  setObjectName(QStringLiteral("TfrmPrg_LogView"));
  setWindowTitle(QStringLiteral("로그"));
  setFixedSize(kWidth, kHeight);
  // One locale drives both the calendar's day names and the month label's text.
  const QLocale korean(QLocale::Korean, QLocale::SouthKorea);

  // A slim month bar of our own: the calendar's own bar is wider than the window.
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("monthBar"));
  bar->setFixedHeight(kBarHeight);
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, look::kBar);
  bar->setPalette(barPalette);
  auto* previous = new QToolButton(bar);
  auto* next = new QToolButton(bar);
  previous->setText(QStringLiteral("‹"));
  next->setText(QStringLiteral("›"));
  previous->setToolTip(QStringLiteral("이전 달"));
  next->setToolTip(QStringLiteral("다음 달"));
  for (QToolButton* arrow : {previous, next}) {
    // Each arrow is kBarHeight+4 wide. month_ takes the rest of the bar through its stretch of 1.
    arrow->setFixedSize(kBarHeight + 4, kBarHeight);
    arrow->setFont(look::UiFont(18, true));
    arrow->setCursor(Qt::PointingHandCursor);
    // Hovering an arrow lightens the bar colour behind it by 35%.
    arrow->setStyleSheet(
        QStringLiteral("QToolButton { border: none; color: %1; padding: 0 0 3px 0; }"
                       "QToolButton:hover { background: %2; }")
            .arg(look::kBarText.name(), look::kBar.lighter(135).name()));
  }
  month_ = new QLabel(bar);
  month_->setAlignment(Qt::AlignCenter);
  month_->setFont(look::UiFont(12, true));
  month_->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarText.name()));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  barLayout->addWidget(previous);
  barLayout->addWidget(month_, 1);
  barLayout->addWidget(next);

  MonthCalendar1 = new QCalendarWidget(this);
  MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
  MonthCalendar1->setFont(look::UiFont(11));
  // Korean day names and the week from Sunday, as the agents' calendars have them.
  MonthCalendar1->setLocale(korean);
  MonthCalendar1->setFirstDayOfWeek(Qt::Sunday);
  MonthCalendar1->setNavigationBarVisible(false);
  MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  MonthCalendar1->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  MonthCalendar1->setGridVisible(false);
  MonthCalendar1->setStyleSheet(
      QStringLiteral("QCalendarWidget QAbstractItemView { color: %1; background: %2;"
                     " selection-background-color: %3; selection-color: white; }")
          .arg(look::kText.name(), look::kField.name(), look::kAccent.name()));
  QTextCharFormat header;
  header.setForeground(look::kMuted);
  header.setBackground(look::kPanel);
  MonthCalendar1->setHeaderTextFormat(header);
  // Today stands out even when another day is selected.
  QTextCharFormat today;
  today.setFontWeight(QFont::Bold);
  today.setForeground(look::kAccent);
  // The bold accent format is attached to the date that was current when the dialog was built.
  MonthCalendar1->setDateTextFormat(QDate::currentDate(), today);
  // The day grid's columns may be narrower than a header's usual minimum: seven of them
  // fit the window's width.
  if (auto* grid = MonthCalendar1->findChild<QTableView*>()) {
    // Each column may shrink to a seventh of the window's width, less 4 px.
    grid->horizontalHeader()->setMinimumSectionSize(kWidth / 7 - 4);
    grid->verticalHeader()->setMinimumSectionSize(16);
  }

  // korean is captured by value, so the label can still format after the constructor returns. The
  // format shows the year then the month, with Korean suffixes.
  auto showMonth = [this, korean](int year, int month) {
    month_->setText(korean.toString(QDate(year, month, 1), QStringLiteral("yyyy년 M월")));
  };
  connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this, showMonth);
  connect(previous, &QToolButton::clicked, MonthCalendar1, &QCalendarWidget::showPreviousMonth);
  connect(next, &QToolButton::clicked, MonthCalendar1, &QCalendarWidget::showNextMonth);
  // The calendar already shows the current month, so selecting today changes no page and
  // currentPageChanged does not fire. The label is therefore filled by hand on the next line.
  MonthCalendar1->setSelectedDate(QDate::currentDate());
  showMonth(MonthCalendar1->yearShown(), MonthCalendar1->monthShown());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(MonthCalendar1, 1);
  // activated is emitted on a double-click or on Enter over a date.
  connect(MonthCalendar1, &QCalendarWidget::activated, this,
          &TfrmPrg_LogView::MonthCalendar1DblClick);
}

void TfrmPrg_LogView::MonthCalendar1DblClick(const QDate& day) {
  // OpenDayLog returns true when it opened the day's file. Otherwise the user is told that no log
  // exists for that day.
  if (OpenDayLog(day)) return;
  prompts_.message(
      QStringLiteral("%1 의 로그 파일이 없습니다.").arg(day.toString(QStringLiteral("yyyy-MM-dd"))),
      QStringLiteral("로그"), PromptIcon::Information);
}

}  // namespace agentdesk
