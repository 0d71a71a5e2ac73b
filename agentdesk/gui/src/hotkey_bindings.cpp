/*
 * A fixed list of four hotkey actions, each with an id, a description, a key and the holder that
 * registered it. find looks up an entry by id. set records a key and its holder and emits changed.
 * HolderName gives the display name of a holder. ActionCommandOf builds the command line for an
 * action, except for makecall.
 */
#include "agentdesk/gui/hotkey_bindings.h"

namespace agentdesk {

QString HolderName(HotkeyBinding::Holder holder) {
  switch (holder) {
    case HotkeyBinding::Holder::X11:
      return QStringLiteral("X11");
    case HotkeyBinding::Holder::Portal:
      return QStringLiteral("포털");
    case HotkeyBinding::Holder::None:
      break;
  }
  // None, and any value outside the enum, falls through to here.
  return QStringLiteral("없음");
}

QString ActionCommandOf(const HotkeyBinding& binding) {
  // makecall gets no command line: the empty string.
  if (binding.id == QLatin1String("makecall")) return {};
  return QStringLiteral("agentdesk --action ") + binding.id;
}

HotkeyBindings::HotkeyBindings(QObject* parent) : QObject(parent) {
  const struct {
    const char* id;
    const char* description;
  } actions[] = {{"makecall", "전화걸기"},
                 {"ready", "상담대기"},
                 {"aftercall", "업무처리"},
                 {"hangup", "전화끊기"}};
  for (const auto& a : actions)
    bindings_.append({QString::fromLatin1(a.id), QString::fromUtf8(a.description), {}, {}});
}

const HotkeyBinding* HotkeyBindings::find(const QString& id) const {
  for (const HotkeyBinding& b : bindings_)
    if (b.id == id) return &b;
  return nullptr;
}

void HotkeyBindings::set(const QString& id, const QString& key, HotkeyBinding::Holder holder) {
  for (HotkeyBinding& b : bindings_) {
    // An unknown id is ignored and changed is not emitted.
    if (b.id != id) continue;
    // Clearing the holder also clears the key, so a key is never kept without a holder.
    b.key = holder == HotkeyBinding::Holder::None ? QString() : key;
    b.holder = holder;
    emit changed();
    return;
  }
}

}  // namespace agentdesk
