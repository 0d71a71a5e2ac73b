// faqview: the product's FAQ and notice pages in a window of their own. The desktop's
// settings dialog starts it with "PM62_Agent"; the first argument chooses the page (see
// FaqPageFor). The FAQ server and the home page are the registry's ServerInfo values
// FAQ_SERVER_URL and HOME_PAGE_URL. Several may run at once.
#include <QApplication>

#include "browser_app.h"
#include "common/config_keys.h"
#include "faq_window.h"
#include "suite/program_info.h"

namespace {

constexpr const char* kHelp =
    "usage: faqview [PM62_Agent | PM62_Manager | PM62_CallServer | PM62_All | PM62_Notice]\n"
    "       faqview --help | --version\n"
    "Shows the product's FAQ or notice page in a window of its own; without a known page\n"
    "name, the home page. The addresses are the registry's ServerInfo FAQ_SERVER_URL and\n"
    "HOME_PAGE_URL.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "faqview", kHelp)) return *answered;
  using namespace agentdesk;
  PrepareBrowserProcess();
  QApplication app(argc, argv);
  SetUpBrowserApplication(app, QStringLiteral("faqview"));

  const QStringList arguments = app.arguments();
  const QString argument = arguments.size() > 1 ? arguments.at(1) : QString();
  TfrmQandA_PM62 window(
      FaqPageFor(argument, ReadText(reg::FAQ_SERVER_URL), ReadText(reg::HOME_PAGE_URL)));
  window.show();
  return app.exec();
}
