// The numbered requests that worker threads and the local command server hand to the
// main window, and the bridge that runs them on the user-interface thread while the
// sender waits (as a window message sent with SendMessage would).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "agentdesk/data/ui_handoff.h"

namespace agentdesk {

enum class WindowMessage : int {
  WaitCall = 2034,         // request 1010
  Work = 2044,             // request 1020
  Rest = 2054,             // request 1030
  Meal = 2064,             // request 1040
  Toilet = 2074,           // request 1050
  Absence = 2084,          // request 1060
  Hangup = 3023,           // request 1999
  DialFromCrm = 3525,      // request 2501: a customer-management program asks to dial
  DialFromThread = 3526,   // request 2502: the dial-request thread
  LocationRequest = 9134,  // request 8110
  BringToFront = 101439,   // a second start of the program
};

// What a sender hands over with its message (the number to dial, its caller ID).
struct MessageArgs {
  QString dialNumber;
  QString outboundCID;
};

// Runs every message on the thread that owns the bridge (the user-interface thread):
// directly when sent from there, otherwise queued to it while the sender waits for the
// handler to finish. The handler answers whether the desk carried the request out (a dial
// the server refused was not). A message sent after the bridge is closed is dropped.
class MessageBridge final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<bool(WindowMessage, const MessageArgs&)>;

  explicit MessageBridge(QObject* parent = nullptr);

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Any thread. Returns when the handler has run (or at once when there is none).
  void send(WindowMessage message, const MessageArgs& args = {});
  // Any thread. On the bridge's thread, asks `condition` and, when it holds, runs the
  // handler, in one go (no other message runs in between). True when the condition held
  // and the handler carried the request out. A closed bridge answers false.
  bool sendIf(WindowMessage message, const MessageArgs& args,
              const std::function<bool()>& condition);

 private:
  bool deliver(WindowMessage message, const MessageArgs& args);
  bool deliverIf(WindowMessage message, const MessageArgs& args,
                 const std::function<bool()>& condition);
  Handler handler_;
  UiHandOff handOff_;  // the senders of other threads; stopped with the bridge
};

}  // namespace agentdesk
