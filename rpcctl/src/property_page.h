// The control's property page: one "General" page without settings of its own.
#pragma once

#include <QDialog>

namespace rpcctl {

class PropertyPage : public QDialog {
 public:
  explicit PropertyPage(QWidget* parent = nullptr);
};

}  // namespace rpcctl
