// The desktop's prompts as real message boxes: the title (the application's name when
// empty), the text, the icon, the buttons and the preselected answer of the prompt, in
// a box that is modal for the whole application and stays on top of every window.
//
// ask() may be called from any thread. On the user-interface thread (the thread the
// QtPrompts object lives in) it shows the box at once; from another thread it hands
// the prompt to the user-interface thread with a blocking queued invocation and waits
// for the answer. A worker must therefore never call ask() while the user-interface
// thread waits for that worker.
#pragma once

#include "common/prompts.h"

#include <QObject>
#include <QString>

class QMessageBox;

namespace agentdesk {

class QtPrompts final : public QObject, public UserPrompts {
  Q_OBJECT

 public:
  // Create it on the user-interface thread.
  explicit QtPrompts(QObject* parent = nullptr);

  PromptAnswer ask(const Prompt& prompt) override;
  // The title of a box whose prompt has none (the application's title).
  void setDefaultTitle(const QString& title) { defaultTitle_ = title; }

 signals:
  // The box is set up and about to be shown (for the tests of the windows).
  void boxShown(QMessageBox* box);

 private:
  PromptAnswer showBox(const Prompt& prompt);

  QString defaultTitle_;
};

}  // namespace agentdesk
