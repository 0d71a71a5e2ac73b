#include "common/registry_helpers.h"

#include "platform/registry.h"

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

}  // namespace agentdesk
