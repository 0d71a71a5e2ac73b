/*
 * Turns faqview's argument into a caption, an address and the name of the ServerInfo setting the
 * address came from. The window is then built from that triple.
 */
#include "faq_window.h"

namespace agentdesk {

FaqPage FaqPageFor(const QString& argument, const QString& faqServer, const QString& homePage) {
  static const struct {
    const char* argument;
    const char* caption;
    const char* rest;  // after the FAQ server's scheme and host
  } kPages[] = {
      {"PM62_Agent", "Orvanta - 상담원 자주하는 질문", ":8345/?data=1"},
      {"PM62_Manager", "Orvanta - 관리자 자주하는 질문", ":8345/?data=2"},
      {"PM62_CallServer", "Orvanta - 콜서버 자주하는 질문", ":8345/?data=3"},
      {"PM62_All", "Orvanta - 콜서버 자주하는 질문", ":8345/"},
      {"PM62_Notice", "- Orvanta 공지사항 -", ":8346/"},
  };
  // The rest begins with a port, so it goes straight after the host. For example, PM62_Manager
  // gives the trimmed FAQ server plus ":8345/?data=2".
  for (const auto& page : kPages) {
    if (argument == QLatin1String(page.argument)) {
      return {QString::fromUtf8(page.caption), JoinAddress(faqServer, QString::fromUtf8(page.rest)),
              QStringLiteral("FAQ_SERVER_URL")};
    }
  }
  // Any other argument, empty included, opens the home page with nothing appended.
  return {kFaqDefaultCaption, JoinAddress(homePage, QString()), QStringLiteral("HOME_PAGE_URL")};
}

TfrmQandA_PM62::TfrmQandA_PM62(const FaqPage& page, QWidget* parent) : BrowserWindow(parent) {
  setObjectName(QStringLiteral("TfrmQandA_PM62"));
  setWindowTitle(page.caption);
  setPage(page.address, NotConfiguredPage(page.caption, page.setting));
  // Sized before centring, since centreOnScreen uses the current width and height.
  resize(kWidth, kHeight);
  centreOnScreen();
}

}  // namespace agentdesk
