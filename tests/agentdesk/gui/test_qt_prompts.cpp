// The prompts as real message boxes on the offscreen platform. The test answers each box
// as a person would (a button, Enter, Escape) from inside the box's own event loop.
#include "common/widgets/qt_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace agentdesk;

// What the box looked like when it was shown.
struct Seen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  Qt::WindowModality modality = Qt::NonModal;
  bool onTop = false;
  QThread* thread = nullptr;
};

enum class Action { Enter, Escape, Click };

// Holds one QtPrompts and at most one live connection to its boxShown signal. Each answerWith
// replaces that connection, so only the latest action answers the boxes that follow.
class QtPromptsTest : public ::testing::Test {
 protected:
  // Every box shown is recorded and then answered by `action` (Click presses `button`).
  void answerWith(Action action, QMessageBox::StandardButton button = QMessageBox::NoButton) {
    // The old slot is dropped first. Otherwise, in the loop over cases, every earlier slot would
    // also record each box and post its own answer to it.
    QObject::disconnect(connection);
    connection =
        QObject::connect(&prompts, &QtPrompts::boxShown, [this, action, button](QMessageBox* box) {
          Seen s;
          s.title = box->windowTitle();
          s.text = box->text();
          s.icon = box->icon();
          s.buttons = box->standardButtons();
          // defaultButton() is a push-button pointer and is null when none is set. standardButton
          // maps it back to the enum, so a case can compare it with the preselected answer.
          s.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                 : QMessageBox::NoButton;
          s.modality = box->windowModality();
          // Read from the window flags, so a box raised only by the platform would not count.
          s.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
          // The slot runs on whichever thread shows the box. The worker test compares this with
          // its own thread.
          s.thread = QThread::currentThread();
          seen.push_back(s);
          // Runs inside the box's event loop, once it is shown.
          QTimer::singleShot(0, box, [box, action, button] {
            if (action == Action::Enter) QTest::keyClick(box, Qt::Key_Return);
            if (action == Action::Escape) QTest::keyClick(box, Qt::Key_Escape);
            // Click needs a button the box shows, because button() yields null for a standard
            // button it lacks.
            if (action == Action::Click) box->button(button)->click();
          });
        });
  }

  QtPrompts prompts;
  QMetaObject::Connection connection;
  std::vector<Seen> seen;
};

// A Warning prompt marked systemModal and answered with Enter. The only button, Ok, is the answer,
// and the box is application-modal and on top.
TEST_F(QtPromptsTest, TheBoxShowsThePromptModalAndOnTop) {
  answerWith(Action::Enter);
  Prompt prompt;
  prompt.title = QStringLiteral("입력 오류");
  prompt.text = QStringLiteral("서버 IP 주소를 입력해 주세요!!!!!\r\n\r\n");
  prompt.icon = PromptIcon::Warning;
  prompt.systemModal = true;
  EXPECT_EQ(prompts.ask(prompt), PromptAnswer::Ok);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, QStringLiteral("입력 오류"));
  EXPECT_EQ(seen[0].text,
            QStringLiteral("서버 IP 주소를 입력해 주세요!!!!!\n\n"));  // lines break at LF
  EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
  EXPECT_EQ(seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen[0].modality, Qt::ApplicationModal);
  EXPECT_TRUE(seen[0].onTop);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // gone again

  // Without a title the box carries the application's name.
  prompts.message(QStringLiteral("DB 연결 ERROR......"));
  // message() goes through the same boxShown signal. The still-connected Enter action answers it
  // and adds the second record.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].title, QStringLiteral("CTI Agent"));
  EXPECT_EQ(seen[1].icon, QMessageBox::NoIcon);
}

// Each case gives ask its buttons and preselected answer, the way the box is answered, and the
// expected shown buttons, default button and returned answer.
TEST_F(QtPromptsTest, ButtonsPreselectionAndAnswers) {
  struct Case {
    PromptButtons buttons;
    PromptAnswer preselected;
    Action action;
    QMessageBox::StandardButton click;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton defaultButton;
    PromptAnswer answer;
  };
  // Enter returns the preselected default, and a click overrides it. Escape gives No in YesNo even
  // with Yes preselected, Cancel in OkCancel, and Ok in an Ok-only box.
  const Case cases[] = {
      {PromptButtons::YesNo,
       PromptAnswer::No,
       Action::Enter,
       {},
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No,
       PromptAnswer::No},
      {PromptButtons::YesNo,
       PromptAnswer::Yes,
       Action::Enter,
       {},
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes,
       PromptAnswer::Yes},
      {PromptButtons::YesNo,
       PromptAnswer::Yes,
       Action::Escape,
       {},
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes,
       PromptAnswer::No},
      {PromptButtons::YesNo, PromptAnswer::Yes, Action::Click, QMessageBox::No,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, PromptAnswer::No},
      {PromptButtons::OkCancel,
       PromptAnswer::Ok,
       Action::Escape,
       {},
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok,
       PromptAnswer::Cancel},
      {PromptButtons::OkCancel,
       PromptAnswer::Cancel,
       Action::Enter,
       {},
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Cancel,
       PromptAnswer::Cancel},
      {PromptButtons::YesNoCancel, PromptAnswer::Cancel, Action::Click, QMessageBox::Yes,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
       PromptAnswer::Yes},
      {PromptButtons::Ok,
       PromptAnswer::Ok,
       Action::Escape,
       {},
       QMessageBox::Ok,
       QMessageBox::Ok,
       PromptAnswer::Ok},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Cleared each round so that seen[0] is this case's box.
    seen.clear();
    answerWith(c.action, c.click);
    Prompt prompt;
    prompt.text = QStringLiteral("질문");
    prompt.icon = PromptIcon::Question;
    prompt.buttons = c.buttons;
    prompt.preselected = c.preselected;
    // The streamed index names the failing case, since the table rows carry no names.
    EXPECT_EQ(prompts.ask(prompt), c.answer) << "case " << index;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].buttons, c.shown) << "case " << index;
    EXPECT_EQ(seen[0].defaultButton, c.defaultButton) << "case " << index;
    EXPECT_EQ(seen[0].icon, QMessageBox::Question);
    ++index;
  }
}

TEST_F(QtPromptsTest, AWorkerThreadsPromptIsShownOnTheUserInterfaceThread) {
  answerWith(Action::Click, QMessageBox::Yes);
  std::atomic<bool> done{false};
  PromptAnswer answer = PromptAnswer::Cancel;
  // The worker blocks in ask until the box is answered, so this thread must spin its event loop or
  // the box shown here would never run.
  std::thread worker([&] {
    Prompt prompt;
    prompt.title = QStringLiteral("확인");
    prompt.text = QStringLiteral("from a worker");
    prompt.buttons = PromptButtons::YesNo;
    prompt.preselected = PromptAnswer::No;
    answer = prompts.ask(prompt);
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  // Pumps events for up to 2000 ms in slices of 10 ms. done is atomic because the worker writes it
  // while this loop reads it.
  while (!done && timer.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The join orders the worker's write of answer before the reads below, whether or not done was
  // seen in time.
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(answer, PromptAnswer::Yes);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread,
            QThread::currentThread());  // this test runs on the user-interface thread
  EXPECT_EQ(seen[0].title, QStringLiteral("확인"));
}

}  // namespace
