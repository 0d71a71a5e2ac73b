/*
 * Supplies the desktop's common look: a sans-serif UI font from a pixel size and boldness, a
 * line-edit style sheet filled with the look's colours, and a setup that gives the application and
 * its tooltips that font and the bar colours.
 */
#include "common/widgets/look.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>

namespace agentdesk::look {

QFont UiFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("Noto Sans CJK KR"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QString FieldStyleSheet(int pixelSize) {
  // The placeholders fill in order across the chained arg calls: %1 to %3 are the field, text and
  // border colours, %4 the size, and %5 to %7 accent, panel and muted; %5 serves both selection
  // and focused border.
  return QStringLiteral(
             "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 3px;"
             " padding: 0px 5px; font-size: %4px; selection-background-color: %5; }"
             "QLineEdit:focus { border: 1px solid %5; }"
             "QLineEdit:disabled { background: %6; color: %7; }")
      .arg(kField.name(), kText.name(), kFieldBorder.name())
      .arg(pixelSize)
      .arg(kAccent.name(), kPanel.name(), kMuted.name());
}

void ApplyDesktopLook(QApplication& application) {
  application.setFont(UiFont(12));
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, kBar);
  tips.setColor(QPalette::ToolTipText, kBarText);
  QToolTip::setPalette(tips);
  QToolTip::setFont(UiFont(12));
}

}  // namespace agentdesk::look
