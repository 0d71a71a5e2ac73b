// User prompts: every message box and question of the desktop goes through one
// UserPrompts object, so that the program shows real boxes and tests record and answer
// them.
//
// ask() may be called from any thread; an implementation that shows windows hands the
// prompt to the user-interface thread and waits for the answer there.
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <mutex>

namespace agentdesk {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct Prompt {
  QString title;  // empty: the application's title
  QString text;
  PromptIcon icon = PromptIcon::None;
  PromptButtons buttons = PromptButtons::Ok;
  PromptAnswer preselected = PromptAnswer::Ok;
  bool systemModal = false;  // stays above every window of the desktop
};

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  // Shows the prompt and blocks until it is answered.
  virtual PromptAnswer ask(const Prompt& prompt) = 0;

  // A plain message box with an OK button.
  void message(const QString& text, const QString& title = {}, PromptIcon icon = PromptIcon::None,
               bool systemModal = false);
  // The system's warning box: warning icon, one OK button, above every window.
  void warning(const QString& title, const QString& text);
  // A yes/no question, `preselected` the button that Enter presses. True for Yes.
  bool question(const QString& title, const QString& text, PromptIcon icon,
                PromptAnswer preselected, bool systemModal = true);
};

// Records every prompt and answers from a queue of answers (the preselected answer
// when the queue is empty). Thread-safe.
class RecordingPrompts final : public UserPrompts {
 public:
  PromptAnswer ask(const Prompt& prompt) override;

  void queueAnswer(PromptAnswer answer);
  QVector<Prompt> prompts() const;
  QStringList texts() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  QVector<Prompt> prompts_;
  QList<PromptAnswer> answers_;
};

}  // namespace agentdesk
