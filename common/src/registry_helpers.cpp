/*
 * QString wrappers over the platform registry calls, which convert keys, names and text with
 * toStdString (UTF-8) and results back with fromStdString. SeedSiteDefaults seeds the per-user
 * registry store from the site defaults file and logs how many values it wrote and any error it
 * reports.
 */
#include "common/registry_helpers.h"

#include "common/log_file.h"
#include "platform/registry.h"
#include "platform/site_defaults.h"

namespace agentdesk {

QString GetRegValue(const QString& key, const QString& name) {
  return QString::fromStdString(platform::registry_get_text(key.toStdString(), name.toStdString()));
}

int GetRegValue_Int(const QString& key, const QString& name) {
  return platform::registry_get_int(key.toStdString(), name.toStdString());
}

void SetRegistry(const QString& key, const QString& name, const QString& text) {
  platform::registry_set_text(key.toStdString(), name.toStdString(), text.toStdString());
}

void SetRegistry_Int(const QString& key, const QString& name, int value) {
  platform::registry_set_int(key.toStdString(), name.toStdString(), value);
}

void SeedSiteDefaults() {
  const std::filesystem::path file = platform::site_defaults_path();
  platform::RegistryStore store = platform::RegistryStore::forUser();
  const platform::SeedResult seeded = platform::site_defaults_seed(file, store);
  const QString path = QString::fromStdString(file.string());
  // A run that writes nothing logs no count line; a run that writes some values and also reports
  // an error logs both lines.
  if (seeded.written > 0)
    WriteLogFile(0,
                 QStringLiteral("사이트 기본 설정 %1개 적용 (%2)").arg(seeded.written).arg(path));
  if (!seeded.error.empty())
    WriteLogFile(0, QStringLiteral("사이트 기본 설정 적용 실패 - %1")
                        .arg(QString::fromStdString(seeded.error)));
}

}  // namespace agentdesk
