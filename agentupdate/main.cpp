// agentupdate: the update launcher. The desktop starts it from its own folder when the
// login window opens; it takes no arguments. It checks the update server for a newer
// desktop and, when there is one, downloads the setup program, tells the agent, ends the
// desktop and starts the setup. With nothing to update it ends silently; when no setup
// could be fetched the desktop keeps running.
//
// AGENTDESK_UPDATE_VERSION_PORT and AGENTDESK_UPDATE_DOWNLOAD_PORT move the two ports
// (the tests' servers); AGENTUPDATE_PROMPTS=print writes every message box to standard
// output and answers it with its preselected button instead of showing it.
#include "common/environment_port.h"
#include "common/widgets/look.h"
#include "common/widgets/qt_prompts.h"
#include "main_window.h"
#include "platform/single_instance.h"
#include "suite/program_info.h"

#include <QApplication>
#include <QDate>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kHelp =
    "usage: agentupdate [--help | --version]\n"
    "The update launcher: checks the update server for a newer desktop and, when there is\n"
    "one, downloads its setup program, ends the desktop and starts the setup. The desktop\n"
    "starts it when its login window opens.\n";

class PrintedPrompts final : public agentdesk::UserPrompts {
 public:
  agentdesk::PromptAnswer ask(const agentdesk::Prompt& prompt) override {
    QString text = prompt.text;
    text.replace(QLatin1String("\r"), QLatin1String("\\r")).replace('\n', QLatin1String("\\n"));
    std::printf("PROMPT\t%s\t%s\n", prompt.title.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stdout);
    return prompt.preselected;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "agentupdate", kHelp)) return *answered;
  using namespace agentupdate;
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("agentupdate"));
  agentdesk::look::ApplyDesktopLook(app);

  std::unique_ptr<agentdesk::UserPrompts> prompts;
  if (qEnvironmentVariable("AGENTUPDATE_PROMPTS") == QLatin1String("print"))
    prompts = std::make_unique<PrintedPrompts>();
  else
    prompts = std::make_unique<agentdesk::QtPrompts>();

  platform::SingleInstance instance(QStringLiteral("agentupdate"));
  if (!instance.acquire()) {
    agentdesk::Prompt duplicate;
    duplicate.title = QString::fromUtf8(text::kDuplicateTitle);
    duplicate.text = QString::fromUtf8(text::kDuplicateText);
    duplicate.icon = agentdesk::PromptIcon::Warning;
    duplicate.systemModal = true;
    prompts->ask(duplicate);
    return 0;
  }

  UpdateOptions options;
  options.day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt();
  options.versionPort = agentdesk::PortFromEnvironment("AGENTDESK_UPDATE_VERSION_PORT", 0);
  options.downloadPort =
      agentdesk::PortFromEnvironment("AGENTDESK_UPDATE_DOWNLOAD_PORT", kDownloadPort);

  TfrmMain_PM62 window(ReadUpdateSettings(), options, *prompts);
  window.show();
  return app.exec();
}
