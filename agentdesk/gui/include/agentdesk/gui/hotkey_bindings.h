// The desktop's hotkeys as they are held now: for each action its key and what holds it
// (an X11 key grab, the desktop portal, or nothing). The main window fills it as it
// registers its hotkeys; the settings' hot-key page shows it, with the command line that
// binds the action in the desktop environment's own shortcut settings.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace agentdesk {

struct HotkeyBinding {
  enum class Holder { None, X11, Portal };
  QString id;           // the action's name for agentdesk --action ("ready"), or "makecall"
  QString description;  // as the bar names it ("상담대기")
  QString key;          // the key held ("Ctrl+Alt+Win+Home"); empty when none is
  Holder holder = Holder::None;
};

// "X11", "포털" or "없음".
QString HolderName(HotkeyBinding::Holder holder);
// "agentdesk --action <id>"; empty for the make-call key, which has no action.
QString ActionCommandOf(const HotkeyBinding& binding);

class HotkeyBindings final : public QObject {
  Q_OBJECT

 public:
  // The four actions with hotkeys, none held yet.
  explicit HotkeyBindings(QObject* parent = nullptr);

  const QList<HotkeyBinding>& all() const { return bindings_; }
  const HotkeyBinding* find(const QString& id) const;
  // What holds the action `id` now (an unknown id changes nothing).
  void set(const QString& id, const QString& key, HotkeyBinding::Holder holder);

 signals:
  void changed();

 private:
  QList<HotkeyBinding> bindings_;
};

}  // namespace agentdesk
