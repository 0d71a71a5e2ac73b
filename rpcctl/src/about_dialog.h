// The control's about box: its name and version and an OK button.
#pragma once

#include <QDialog>

namespace rpcctl {

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

// Shows the about box modally and returns true once it is closed; false, showing nothing,
// when the process runs no QApplication or the caller is not on its thread.
bool runAboutBox(QWidget* parent);

}  // namespace rpcctl
