/*
 * Builds a dialog with one tab of fixed text and an OK button that accepts and closes it.
 */
#include "property_page.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "rpcctl/registration.h"

namespace rpcctl {

PropertyPage::PropertyPage(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral(RPCCTL_PROPPAGE_NAME));
  // Each widget is created with the dialog or the tab widget as its parent, so Qt deletes it
  // together with the dialog.
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  pages->addTab(new QLabel(QStringLiteral(RPCCTL_PROPPAGE_TEXT), pages),
                QStringLiteral(RPCCTL_PROPPAGE_CAPTION));
  layout->addWidget(pages);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace rpcctl
