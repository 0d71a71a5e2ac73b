// The memo field of the ring popup and of the memo window: a plain text field that never
// takes the apostrophe, whichever way it comes in (a key, a paste or a drop, an input
// method's committed text). Text the program itself puts in is not changed.
#pragma once

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>

namespace agentdesk {

class MemoEdit final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

  static QString withoutApostrophes(QString text) {
    text.remove(QLatin1Char('\''));
    return text;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->text().contains(QLatin1Char('\''))) {
      const QString rest = withoutApostrophes(event->text());
      if (rest.isEmpty()) return;
      insertPlainText(rest);
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (source == nullptr || !source->hasText()) return;
    insertPlainText(withoutApostrophes(source->text()));
  }
  void inputMethodEvent(QInputMethodEvent* event) override {
    if (!event->commitString().contains(QLatin1Char('\''))) {
      QPlainTextEdit::inputMethodEvent(event);
      return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(withoutApostrophes(event->commitString()), event->replacementStart(),
                             event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
  }
};

}  // namespace agentdesk
