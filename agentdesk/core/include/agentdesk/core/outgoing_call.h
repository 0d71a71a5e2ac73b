// The outgoing-call state and the rules every way of dialling shares: which caller IDs
// (CIDs) the call centre's lines may present, which agent states may dial, and how a
// dial request's number is shown when number masking is on.
#pragma once

#include <QString>

namespace agentdesk {

// One set of values from login to exit, read and written by the make-call sequence and
// its front ends (make-call dialog, extension call, click-to-dial, dial information
// strip, history windows, dial requests). The caller ID sent with the call is the CTI
// client's outboundCid() (the transfers send it too).
struct OutgoingCall {
  QString DialDisplayNumber;    // shown to the agent (may be masked: "...**")
  QString DialNumber;           // dialled
  QString PresetCID;            // put into the make-call dialog when it opens
  QString LastDialledNumber;    // display form; prefills the next dialog
  bool CIDEditEnabled = false;  // no control turns it on: the CID is picked from a list
  // The transfer dialog's call-routing choice.
  bool RoutingChosen = false;
  QString RoutingBranchName;
  int RoutingBranchCode = 0;
};

// Companies whose lines may present any CID except short or premium-rate ones. Compared
// with the installation's company ID in upper case.
bool IsPrivilegedCompany(const QString& companyId);

// The CID rules, in order. 0 when the digits may be sent, else the number of the rule
// that failed (1, 3, 44 or 2: the number the agent sees in its message).
int CallerIdRule(const QString& cidDigits, const QString& companyId);
// "발신(CID) 번호는 사용할 수 없는 번호 입니다. <rule>!!   "
QString CallerIdRuleMessage(int rule);

// What the agent typed to dial: the number and the CID box as shown.
struct DialInputCheck {
  bool ok = false;
  QString title;  // the message box of a refusal
  QString message;
  bool clearCid = false;  // a CID rule failed: the CID box is emptied
  QString cidDigits;      // the CID reduced to its digits (when ok)
};
DialInputCheck CheckDialInput(const QString& number, const QString& cidText,
                              const QString& companyId);
// Why a dial that another program asks for (a customer-management program, the
// dial-request socket) must not be placed: the make-call dialog's checks (CheckDialInput)
// on its number and caller ID, as the message the dialog would show, without its
// trailing blanks. Empty when it may be placed. A request without a caller ID goes to the
// make-call dialog, where the agent picks one and the dialog checks it: it is not refused
// here.
QString DialRequestRefusal(const QString& number, const QString& cid, const QString& companyId);

// The states in which a placed call may go out (the dial step of the make-call sequence):
// 0 to 8, 11 to 18, 21 to 24 and 31.
bool MayPlaceCall(int state);
// The states in which the agent may start a call from click-to-dial or the dial strip:
// logged in and not in a call (1 to 3, 11 to 18).
bool MayStartCall(int state);

// The number a dial request of a customer-management program shows: the number itself,
// or with masking on the number without its last two characters followed by "**".
QString DialRequestDisplay(const QString& dialNumber, bool numberMarking);

}  // namespace agentdesk
