/*
 * Shows a toolkit-neutral Prompt as a modal, always-on-top QMessageBox and maps the answer back.
 * The helpers translate icon, buttons and preselection to Qt values and the pressed standard
 * button back to a PromptAnswer. ask runs showBox on the object's own thread, blocking a caller
 * from elsewhere until the box closes, and showBox emits boxShown with the live box just before it
 * runs.
 */
#include "common/widgets/qt_prompts.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

namespace agentdesk {
namespace {

QMessageBox::Icon iconOf(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information:
      return QMessageBox::Information;
    case PromptIcon::Warning:
      return QMessageBox::Warning;
    case PromptIcon::Error:
      return QMessageBox::Critical;
    case PromptIcon::Question:
      return QMessageBox::Question;
    case PromptIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton buttonOf(PromptAnswer answer) {
  switch (answer) {
    case PromptAnswer::Ok:
      return QMessageBox::Ok;
    case PromptAnswer::Cancel:
      return QMessageBox::Cancel;
    case PromptAnswer::Yes:
      return QMessageBox::Yes;
    case PromptAnswer::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;  // what closing the box answers
};

// The escape answer is the most cautious one in each set: Cancel where present, else No, and Ok
// when Ok is alone.
ButtonSet buttonsOf(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok:
      return {QMessageBox::Ok, QMessageBox::Ok};
    case PromptButtons::OkCancel:
      return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case PromptButtons::YesNo:
      return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case PromptButtons::YesNoCancel:
      return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
  }
  return {QMessageBox::Ok, QMessageBox::Ok};
}

PromptAnswer answerOf(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return PromptAnswer::Cancel;
    case QMessageBox::Yes:
      return PromptAnswer::Yes;
    case QMessageBox::No:
      return PromptAnswer::No;
    default:
      return PromptAnswer::Ok;
  }
}

}  // namespace

QtPrompts::QtPrompts(QObject* parent)
    : QObject(parent), defaultTitle_(QGuiApplication::applicationDisplayName()) {}

PromptAnswer QtPrompts::ask(const Prompt& prompt) {
  // The same-thread case must be handled first, since a blocking queued call into one's own thread
  // would deadlock.
  if (QThread::currentThread() == thread()) return showBox(prompt);
  // Kept only if the queued call never runs; the blocking connection waits until showBox has
  // written it, which is what lets the lambda capture prompt and answer by reference.
  PromptAnswer answer = prompt.preselected;
  QMetaObject::invokeMethod(
      this, [this, &prompt, &answer] { answer = showBox(prompt); }, Qt::BlockingQueuedConnection);
  return answer;
}

PromptAnswer QtPrompts::showBox(const Prompt& prompt) {
  const ButtonSet set = buttonsOf(prompt.buttons);
  const QString title = prompt.title.isEmpty() ? defaultTitle_ : prompt.title;
  // The system's texts end their lines with CR LF; the box breaks lines at LF.
  QString text = prompt.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  QMessageBox box(iconOf(prompt.icon), title, text, set.buttons);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QMessageBox::StandardButton preselected = buttonOf(prompt.preselected);
  // A preselection not among the shown buttons falls back to the escape answer, so Yes preselected
  // on OkCancel becomes Cancel.
  if (!(set.buttons & preselected)) preselected = set.escape;
  box.setDefaultButton(preselected);
  box.setEscapeButton(set.escape);
  emit boxShown(&box);
  const int result = box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // exec returns the standard button's value, so it serves as the answer when clickedButton is
  // null.
  return answerOf(clicked != nullptr ? box.standardButton(clicked) : result);
}

}  // namespace agentdesk
