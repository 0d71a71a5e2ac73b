// site: the desktop's database work on a call centre of a real site's size: 1,000 agents,
// 300 services, a year of calls at 20,000 a day (bench/site/site_data.py). Each figure is
// the desktop's own code (the data layer's queries over its connection, as the agent's
// account, over TCP), repeated with varying inputs.
//
// The data set lives in a private server of its own (AGENTDESK_SITE_DIR, by default
// site-db/ beside this program) and is built once: a stamp holds the checksum of the
// schema and of the generator, and a new build happens only when it changes. The
// procedures are loaded again at every start, so a changed procedure is measured at once.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <vector>

#include "../bench_report.h"
#include "../desk/ring_server.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/data/history_queries.h"
#include "agentdesk/data/login_steps.h"
#include "common/prompts.h"

using namespace agentdesk;
using bench::percentile;

namespace {

constexpr int kRuns = 60;  // per figure; the inputs vary from run to run
const QString kPort = QStringLiteral("31398");

struct Figures {
  std::vector<double> ms;
  long failed = 0;
  long rows = 0;  // of the last run
};

// Runs `op` kRuns times with the run's number; each run's time in milliseconds.
Figures Measure(const std::function<bool(int, long*)>& op, int runs = kRuns) {
  Figures f;
  op(0, &f.rows);  // warm the connection path and the server's caches
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    const bool ok = op(i, &f.rows);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (ok) {
      f.ms.push_back(ms);
    } else {
      ++f.failed;
    }
  }
  return f;
}

std::string Ms(const Figures& f, double p) {
  return bench_Figure(!f.ms.empty(), percentile(f.ms, p), "%.1f");
}

QByteArray Checksum(const QStringList& files) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& path : files) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) hash.addData(f.readAll());
  }
  return hash.result().toHex();
}

bool Run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Starts the site's server and builds the data set when its stamp is not this tree's.
// The probes of the data set, or an empty object when that failed.
QJsonObject EnsureSiteData(const QString& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PM62_BUFFER_POOL"), QStringLiteral("2G"));
  const QString server = QStringLiteral(DB_SERVER_SCRIPT);
  if (!Run(server, {QStringLiteral("start"), dir, kPort}, env)) return {};
  const QByteArray key = Checksum({QStringLiteral(SCHEMA_SQL), QStringLiteral(SITE_DATA_SCRIPT)});
  const QString stampPath = dir + QStringLiteral("/site-data.stamp");
  const QString probesPath = dir + QStringLiteral("/probes.json");
  QFile stamp(stampPath);
  const bool current = stamp.open(QIODevice::ReadOnly) && stamp.readAll().trimmed() == key &&
                       QFile::exists(probesPath);
  stamp.close();
  if (!current) {
    std::fprintf(stderr, "site: building the site data set in %s (a few minutes)\n",
                 qPrintable(dir));
    QFile::remove(stampPath);
    QElapsedTimer t;
    t.start();
    if (!Run(server, {QStringLiteral("reset"), dir}, env) ||
        !Run(QStringLiteral("python3"),
             {QStringLiteral(SITE_DATA_SCRIPT), QStringLiteral("--socket"),
              dir + QStringLiteral("/mysqld.sock"), QStringLiteral("--probes"), probesPath},
             env))
      return {};
    if (!stamp.open(QIODevice::WriteOnly)) return {};
    stamp.write(key + '\n');
    stamp.close();
    std::printf("BENCH site_data build_s=%.0f\n", static_cast<double>(t.elapsed()) / 1000.0);
  }
  QFile probes(probesPath);
  if (!probes.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(probes.readAll()).object();
}

// The data set's size on disk: the server's data folder.
double DataGigabytes(const QString& dir) {
  QProcess du;
  du.start(QStringLiteral("du"), {QStringLiteral("-sb"), dir + QStringLiteral("/data")});
  du.waitForFinished(-1);
  return QString::fromUtf8(du.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toDouble() /
         1e9;
}

QStringList Texts(const QJsonValue& array) {
  QStringList out;
  for (const auto& v : array.toArray()) out << v.toString();
  return out;
}

// The run's input: the runs walk through `list` with a stride, so that neighbours differ.
const QString& Pick(const QStringList& list, int run, qsizetype stride = 1) {
  return list.at(run * stride % list.size());
}

QString Day(const QDate& d, bool end) {
  return d.toString(Qt::ISODate) +
         (end ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00:00"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString dir = qEnvironmentVariableIsSet("AGENTDESK_SITE_DIR")
                          ? qEnvironmentVariable("AGENTDESK_SITE_DIR")
                          : QCoreApplication::applicationDirPath() + QStringLiteral("/site-db");
  const QJsonObject probes = EnsureSiteData(dir);
  if (probes.isEmpty()) {
    std::printf("BENCH site_popup_query failed=1 result=FAILED\n");
    return 1;
  }
  std::printf(
      "BENCH site_data calls=%lld disk_gb=%.1f\n",
      static_cast<long long>(
          probes[QStringLiteral("rows")].toObject()[QStringLiteral("cti_call_log")].toInteger()),
      DataGigabytes(dir));

  const QString company = probes[QStringLiteral("company")].toString();
  const QDate today = QDate::fromString(probes[QStringLiteral("last_day")].toString(), Qt::ISODate);
  const QStringList agents = Texts(probes[QStringLiteral("agents")]);
  DbSettings settings;
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = kPort.toInt();
  DbConnection db(settings);
  RecordingPrompts prompts;

  // The ring popup's calls of the day, for callers with 0, 1 and 40 calls today and a
  // withheld number.
  const struct {
    const char* name;
    QStringList callers;
  } popupCases[] = {
      {"none", Texts(probes[QStringLiteral("callers_0")])},
      {"one", Texts(probes[QStringLiteral("callers_1")])},
      {"many", Texts(probes[QStringLiteral("callers_40")])},
      {"withheld", {probes[QStringLiteral("withheld")].toString()}},
  };
  for (const auto& c : popupCases) {
    const Figures f = Measure([&](int i, long* rows) {
      QVector<TodaysCall> calls;
      const DbOutcome outcome = ReadTodaysCalls(db, Day(today, false), Day(today, true),
                                                Pick(c.callers, i), company, &calls);
      *rows = calls.size();
      return outcome.status == DbStatus::Ok;
    });
    std::printf(
        "BENCH site_popup_query caller=%s rows=%ld p50_ms=%s p99_ms=%s failed=%ld result=%s\n",
        c.name, f.rows, Ms(f, 0.5).c_str(), Ms(f, 0.99).c_str(), f.failed, bench_Result(f.failed));
    std::fflush(stdout);
  }

  // The history windows' searches, as the windows make them (200 rows at most).
  const QStringList regulars = Texts(probes[QStringLiteral("callers_0")]);
  const QString memoWord = probes[QStringLiteral("memo_word")].toString();
  const struct {
    const char* kind;
    HistoryLog log;
    std::function<HistorySearch(int)> search;
  } historyCases[] = {
      {"own", HistoryLog::CallLog,
       [&](int i) {
         HistorySearch s;
         s.serviceStart = Day(today.addDays(-6), false);
         s.serviceEnd = Day(today, true);
         s.agentId = Pick(agents, i, 17);
         return s;
       }},
      {"number", HistoryLog::CustomerLog,
       [&](int i) {
         HistorySearch s;
         s.serviceStart = Day(today.addDays(-30), false);
         s.serviceEnd = Day(today, true);
         s.callerId = Pick(regulars, i);
         return s;
       }},
      {"missed", HistoryLog::MissedCalls,
       [&](int i) {
         HistorySearch s;
         const QDate day = today.addDays(-(i % 7));
         s.serviceStart = Day(day, false);
         s.serviceEnd = Day(day, true);
         return s;
       }},
      {"memo", HistoryLog::CallLog,
       [&](int i) {
         HistorySearch s;
         s.serviceStart = Day(today.addDays(-6 - i % 3), false);
         s.serviceEnd = Day(today.addDays(-(i % 3)), true);
         s.memo = memoWord;
         return s;
       }},
  };
  for (const auto& c : historyCases) {
    const Figures f = Measure([&](int i, long* rows) {
      HistorySearch s = c.search(i);
      s.companyId = company;
      QVector<CallRecordRow> found;
      const DbOutcome outcome = SearchCallRecords(db, prompts, c.log, s, &found);
      *rows = found.size();
      return outcome.status == DbStatus::Ok;
    });
    std::printf("BENCH site_history kind=%s rows=%ld p50_ms=%s p99_ms=%s failed=%ld result=%s\n",
                c.kind, f.rows, Ms(f, 0.5).c_str(), Ms(f, 0.99).c_str(), f.failed,
                bench_Result(f.failed));
    std::fflush(stdout);
  }

  // The call dialogs' agent tree: every agent's extension (1,000 agents); and the
  // click-to-dial list's next ten numbers, for a different agent each time.
  AgentSession deskSession;
  deskSession.CompanyID = company;
  deskSession.DBPort = settings.port;
  deskSession.CTIServerIP = settings.host;
  TdmMySql_PM62 dataModule(prompts);
  dataModule.DatabaseOpen(deskSession);
  const Figures tree = Measure([&](int, long* rows) {
    AgentDirectory directory;
    for (const QString& agent : agents) {
      TAgent_List2 entry;
      entry.AgentID = agent;
      directory.append(entry);
    }
    const bool ok = dataModule.SELECT_cti_agent_list(QString(), directory) == 1;
    *rows = 0;
    for (int i = 1; i <= directory.count(); ++i)
      if (!directory[i].DBExtension.isEmpty()) ++*rows;
    return ok;
  });
  std::printf("BENCH site_agent_tree agents=%ld p50_ms=%s p99_ms=%s failed=%ld result=%s\n",
              tree.rows, Ms(tree, 0.5).c_str(), Ms(tree, 0.99).c_str(), tree.failed,
              bench_Result(tree.failed));
  const Figures handOut = Measure([&](int i, long* rows) {
    QVector<CampaignNumber> numbers;
    const DbOutcome outcome =
        LoadCampaignNumbers(db, prompts, Pick(agents, i, 13), company, 10, &numbers);
    *rows = numbers.size();
    return outcome.status == DbStatus::Ok;
  });
  std::printf("BENCH site_ctd_hand_out rows=%ld p50_ms=%s p99_ms=%s failed=%ld result=%s\n",
              handOut.rows, Ms(handOut, 0.5).c_str(), Ms(handOut, 0.99).c_str(), handOut.failed,
              bench_Result(handOut.failed));
  std::fflush(stdout);

  // The login's loading steps, for a different agent each time: the agent check with
  // its services, the system information, the CRM call servers, the agent directory of
  // 1,000 agents and the extension's update.
  const QString password = probes[QStringLiteral("password")].toString();
  const Figures login = Measure(
      [&](int i, long* rows) {
        AgentSession session;
        session.CompanyID = company;
        session.DBPort = settings.port;
        TMyCollection services;
        CrmCompanyTable crm;
        AgentDirectory directory;
        LoginSteps steps(session, services, crm, directory, prompts);
        steps.setServerAddress(settings.host);
        const QString& agent = Pick(agents, i, 31);
        const bool ok = steps.CTILogin(agent, password) == 1 && steps.SELECT_System_Info() == 1 &&
                        steps.SELECT_Tel_Server() >= 0 && steps.SELECT_AgentList() > 0 &&
                        steps.UPDATE_Agent_Info(QStringLiteral("30001")) >= 0;
        *rows = steps.SELECT_AgentList();
        return ok;
      },
      20);
  std::printf("BENCH site_login agents=%ld ms=%s p99_ms=%s failed=%ld result=%s\n", login.rows,
              Ms(login, 0.5).c_str(), Ms(login, 0.99).c_str(), login.failed,
              bench_Result(login.failed));
  // The data stay for the next run; the server does not.
  Run(QStringLiteral(DB_SERVER_SCRIPT), {QStringLiteral("stop"), dir},
      QProcessEnvironment::systemEnvironment());
  return 0;
}
