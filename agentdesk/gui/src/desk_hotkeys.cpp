#include "agentdesk/gui/desk_hotkeys.h"

#include <QStringList>

#include <iterator>

#include "agentdesk/core/desk_log.h"
#include "agentdesk/gui/global_hotkeys.h"

namespace agentdesk {
namespace {

constexpr Qt::KeyboardModifiers kCtrlAltWin =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// One X11 key grab. Its place in kGrabs is its bit in x11Held_, and its place plus one its
// id with GlobalHotkeys.
struct Grab {
  HotkeyAction action;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* keyText;  // as the bar's hint and the settings show it
  const char* failure;  // logged when the grab fails; "" when a failure is not logged
  bool fKey;            // F6 or F7: grabbed only when the settings choose it
};

// An action's F-key after its Ctrl+Alt+Win key, so that the hint names the F-key while
// it is held.
constexpr Grab kGrabs[] = {
    {HotkeyAction::MakeCall, Qt::Key_Return, kCtrlAltWin, "Ctrl+Win+Alt+Enter",
     "핫키등록 실패....HK_MakeCall", false},
    {HotkeyAction::Ready, Qt::Key_Home, kCtrlAltWin, "Ctrl+Win+Alt+Home",
     "핫키등록 실패....HK_WaitCall", false},
    {HotkeyAction::AfterCall, Qt::Key_End, kCtrlAltWin, "Ctrl+Win+Alt+End",
     "핫키등록 실패....HK_Work", false},
    {HotkeyAction::Hangup, Qt::Key_Space, kCtrlAltWin, "Ctrl+Win+Alt+Space", "", false},
    {HotkeyAction::Ready, Qt::Key_F6, Qt::NoModifier, "F6", "핫키등록 실패....HK_WaitCall", true},
    {HotkeyAction::AfterCall, Qt::Key_F7, Qt::NoModifier, "F7", "핫키등록 실패....HK_Work", true},
};
constexpr int kGrabCount = static_cast<int>(std::size(kGrabs));

// The bindings list the actions in HotkeyAction's order.
int IndexOf(HotkeyAction action) { return static_cast<int>(action); }

unsigned BitOf(int grab) { return 1U << grab; }

// An F-key is grabbed only when the settings choose it.
bool Chosen(const Grab& grab, bool f6, bool f7) {
  return !grab.fKey || (grab.key == Qt::Key_F6 ? f6 : f7);
}

// "상담대기=F6, 업무처리=-": the actions the portal holds, with their keys.
QString PortalHeldText(const HotkeyBindings& bindings) {
  QStringList held;
  for (const HotkeyBinding& b : bindings.all()) {
    if (b.holder == HotkeyBinding::Holder::Portal)
      held << b.description + QLatin1Char('=') + (b.key.isEmpty() ? QStringLiteral("-") : b.key);
  }
  return held.isEmpty() ? QStringLiteral("없음") : held.join(QStringLiteral(", "));
}

}  // namespace

DeskHotkeys::DeskHotkeys(DeskLog& log, PortalShortcuts* portal, QObject* parent)
    : QObject(parent),
      log_(log),
      portal_(portal),
      x11_(new GlobalHotkeys(this)),
      bindings_(new HotkeyBindings(this)) {
  connect(x11_, &GlobalHotkeys::activated, this,
          [this](int id) { emit pressed(kGrabs[id - 1].action); });
  if (portal_ != nullptr) {
    connect(portal_, &PortalShortcuts::bound, this, &DeskHotkeys::onPortalBound);
    connect(portal_, &PortalShortcuts::shortcutsChanged, this, &DeskHotkeys::onPortalChanged);
    connect(portal_, &PortalShortcuts::failed, this, &DeskHotkeys::onPortalFailed);
    connect(portal_, &PortalShortcuts::activated, this, &DeskHotkeys::onPortalActivated);
  }
  sync();
}

DeskHotkeys::~DeskHotkeys() = default;  // GlobalHotkeys releases its grabs as it goes

void DeskHotkeys::sessionStarted(bool f6, bool f7, const QString& parentWindow) {
  f6_ = f6;
  f7_ = f7;
  sync();
  if (portal_ == nullptr) {
    logUnheld();
    return;
  }
  if (!portal_->available()) {
    log_.AddLog(
        QStringLiteral("데스크톱 포털에 전역 단축키(GlobalShortcuts)가 없습니다 - X11 핫키 사용"));
    logUnheld();
    return;
  }
  bindAtPortal(parentWindow);
}

void DeskHotkeys::release() {
  if (portal_ != nullptr) portal_->close();
  portalHeld_.clear();
  x11_->unregisterAll();
  x11Held_ = 0;
  for (int i = 0; i < bindings_->all().size(); ++i) refresh(i);
}

void DeskHotkeys::bindAtPortal(const QString& parentWindow) {
  QList<PortalShortcuts::Shortcut> shortcuts;
  for (const HotkeyBinding& b : bindings_->all()) {
    const int index = static_cast<int>(shortcuts.size());
    // The key the action would have under X11: its F-key when chosen.
    QString trigger;
    for (int g = 0; g < kGrabCount; ++g) {
      const Grab& grab = kGrabs[g];
      if (IndexOf(grab.action) != index || !Chosen(grab, f6_, f7_)) continue;
      trigger = PortalTrigger(grab.key, grab.mods);
    }
    shortcuts.append({b.id, b.description, trigger});
  }
  log_.AddLog(QStringLiteral("데스크톱 포털에 핫키 등록 요청"));
  portal_->bind(shortcuts, parentWindow);
}

void DeskHotkeys::sync() {
  for (int g = 0; g < kGrabCount; ++g) {
    const Grab& grab = kGrabs[g];
    const bool wanted = Chosen(grab, f6_, f7_) && portalBinding(IndexOf(grab.action)) == nullptr;
    const bool held = (x11Held_ & BitOf(g)) != 0;
    // A grab that failed once (no X server, another program's key) is not tried again.
    if (wanted && !held && (x11Failed_ & BitOf(g)) == 0) {
      if (x11_->registerHotkey(g + 1, grab.key, grab.mods)) {
        x11Held_ |= BitOf(g);
      } else {
        x11Failed_ |= BitOf(g);
        if (*grab.failure != '\0') log_.AddLog(QString::fromUtf8(grab.failure));
      }
    } else if (!wanted && held) {
      x11_->unregisterHotkey(g + 1);
      x11Held_ &= ~BitOf(g);
    }
  }
  for (int i = 0; i < bindings_->all().size(); ++i) refresh(i);
}

const PortalShortcuts::Bound* DeskHotkeys::portalBinding(int index) const {
  const QString& id = bindings_->all().at(index).id;
  for (const PortalShortcuts::Bound& b : portalHeld_)
    if (b.id == id) return &b;
  return nullptr;
}

void DeskHotkeys::refresh(int index) {
  const QString id = bindings_->all().at(index).id;
  if (const PortalShortcuts::Bound* bound = portalBinding(index)) {
    bindings_->set(id, bound->trigger, HotkeyBinding::Holder::Portal);
    return;
  }
  QString key;
  for (int g = 0; g < kGrabCount; ++g) {
    if (IndexOf(kGrabs[g].action) == index && (x11Held_ & BitOf(g)) != 0)
      key = QString::fromLatin1(kGrabs[g].keyText);
  }
  bindings_->set(id, key, key.isEmpty() ? HotkeyBinding::Holder::None : HotkeyBinding::Holder::X11);
}

void DeskHotkeys::onPortalBound(const QList<PortalShortcuts::Bound>& shortcuts) {
  portalHeld_ = shortcuts;
  sync();
  log_.AddLog(QStringLiteral("포털 핫키 등록: ") + PortalHeldText(*bindings_));
  logUnheld();
}

void DeskHotkeys::onPortalChanged(const QList<PortalShortcuts::Bound>& shortcuts) {
  portalHeld_ = shortcuts;
  sync();
  log_.AddLog(QStringLiteral("포털 핫키 변경: ") + PortalHeldText(*bindings_));
}

void DeskHotkeys::onPortalFailed(const QString& why) {
  log_.AddLog(QStringLiteral("포털 핫키 등록 실패 (%1) - X11 핫키 사용").arg(why));
  portalHeld_.clear();
  sync();
  logUnheld();
}

void DeskHotkeys::onPortalActivated(const QString& id) {
  const QList<HotkeyBinding>& all = bindings_->all();
  for (int i = 0; i < all.size(); ++i) {
    if (all.at(i).id == id) {
      emit pressed(static_cast<HotkeyAction>(i));
      return;
    }
  }
}

void DeskHotkeys::logUnheld() {
  QStringList unheld;
  for (const HotkeyBinding& b : bindings_->all())
    if (b.key.isEmpty()) unheld << b.description;
  if (!unheld.isEmpty())
    log_.AddLog(QStringLiteral("핫키 없음: ") + unheld.join(QStringLiteral(", ")));
}

}  // namespace agentdesk
