// TfrmQandA_PM62: one of the product's FAQ or notice pages, chosen by the program's
// argument, in a window of 850 by 700 pixels in the middle of the screen.
#pragma once

#include <QString>
#include <QUrl>

#include "browser_window.h"

namespace agentdesk {

inline const QString kFaqDefaultCaption = QStringLiteral("Orvanta 홈피");

// What faqview shows for one argument.
struct FaqPage {
  QString caption;
  QUrl address;     // empty when the setting it comes from is empty
  QString setting;  // the ServerInfo value the address comes from
};

// The caption and page for `argument`, compared exactly (case and all): the FAQ pages on
// port 8345 of `faqServer`, the notices on its port 8346; anything else keeps the
// default caption over `homePage`.
FaqPage FaqPageFor(const QString& argument, const QString& faqServer, const QString& homePage);

class TfrmQandA_PM62 : public BrowserWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 850;
  static constexpr int kHeight = 700;

  explicit TfrmQandA_PM62(const FaqPage& page, QWidget* parent = nullptr);
};

}  // namespace agentdesk
