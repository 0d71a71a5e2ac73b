/*
 * UserPrompts turns each convenience call into a Prompt and passes it to the ask() of the concrete
 * class. RecordingPrompts answers ask() by keeping every prompt and replying from a queue of
 * answers. One mutex guards both lists, so a test can queue answers and read the prompts while
 * other threads raise prompts.
 */
#include "common/prompts.h"

#include <QStringList>

namespace agentdesk {

void UserPrompts::message(const QString& text, const QString& title, PromptIcon icon,
                          bool systemModal) {
  Prompt prompt;
  prompt.title = title;
  prompt.text = text;
  prompt.icon = icon;
  prompt.systemModal = systemModal;
  ask(prompt);
}

void UserPrompts::warning(const QString& title, const QString& text) {
  Prompt prompt;
  prompt.title = title;
  prompt.text = text;
  prompt.icon = PromptIcon::Warning;
  // A warning is always system modal and offers only the default buttons, whatever the caller's
  // context.
  prompt.systemModal = true;
  ask(prompt);
}

bool UserPrompts::question(const QString& title, const QString& text, PromptIcon icon,
                           PromptAnswer preselected, bool systemModal) {
  Prompt prompt;
  prompt.title = title;
  prompt.text = text;
  prompt.icon = icon;
  prompt.buttons = PromptButtons::YesNo;
  prompt.preselected = preselected;
  prompt.systemModal = systemModal;
  // Only a Yes answer counts as true; No, or any other answer the implementation returns, gives
  // false.
  return ask(prompt) == PromptAnswer::Yes;
}

PromptAnswer RecordingPrompts::ask(const Prompt& prompt) {
  std::lock_guard guard(mutex_);
  prompts_.push_back(prompt);
  // Queued answers are used first in, first out; with none left the prompt's preselected answer
  // comes back, so an unanswered question that preselects No returns No.
  return answers_.isEmpty() ? prompt.preselected : answers_.takeFirst();
}

void RecordingPrompts::queueAnswer(PromptAnswer answer) {
  std::lock_guard guard(mutex_);
  answers_.push_back(answer);
}

QVector<Prompt> RecordingPrompts::prompts() const {
  std::lock_guard guard(mutex_);
  return prompts_;
}

QStringList RecordingPrompts::texts() const {
  std::lock_guard guard(mutex_);
  QStringList texts;
  for (const Prompt& p : prompts_) texts << p.text;
  return texts;
}

void RecordingPrompts::clear() {
  std::lock_guard guard(mutex_);
  prompts_.clear();
  // Unused queued answers are dropped too, so a later test does not receive answers meant for an
  // earlier one.
  answers_.clear();
}

}  // namespace agentdesk
