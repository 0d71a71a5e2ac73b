/*
 * Builds the about box from the registration title and text with one OK button, and runs it
 * modally only when a widget application exists and the caller is on its thread.
 */
#include "about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include "rpcctl/registration.h"

namespace rpcctl {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral(RPCCTL_ABOUT_TITLE));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral(RPCCTL_ABOUT_TEXT), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

bool runAboutBox(QWidget* parent) {
  // The qobject_cast fails when no application exists or it is a plain QCoreApplication, and
  // widgets must not be created then or off the application's thread.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
      QThread::currentThread() != QCoreApplication::instance()->thread()) {
    return false;
  }
  AboutDialog dialog(parent);
  dialog.exec();
  return true;
}

}  // namespace rpcctl
