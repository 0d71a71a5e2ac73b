/*
 * Validates, encodes and decodes the short text commands and replies of the desk's action channel.
 * A request is the word "action", the action name and, for dial only, one argument, all separated
 * by spaces; a reply is a numeric status, a space and one line of text. ActionMisuse checks a
 * DeskAction such as the one ParseDeskActionRequest yields, and ParseActionReply reads back what
 * ActionReplyText writes for statuses 0 to 3.
 */
#include "agentdesk/core/desk_actions.h"

#include <QRegularExpression>

namespace agentdesk {

const QStringList& DeskActionNames() {
  // Built once on first call; every name ActionMisuse accepts must be in this list.
  static const QStringList names = {
      QStringLiteral("ready"),  QStringLiteral("aftercall"), QStringLiteral("answer"),
      QStringLiteral("hangup"), QStringLiteral("hold"),      QStringLiteral("mute"),
      QStringLiteral("dial"),   QStringLiteral("transfer"),  QStringLiteral("show"),
      QStringLiteral("hide"),   QStringLiteral("state")};
  return names;
}

std::optional<ActionReply> ActionMisuse(const DeskAction& action) {
  if (!DeskActionNames().contains(action.name))
    return ActionReply{ActionStatus::Unknown, QStringLiteral("unknown action: ") + action.name};
  if (action.name == QLatin1String("dial")) {
    // Only digits, 2 to 20 of them: "0212345678" passes, while "02-1234" and "5" are refused.
    static const QRegularExpression number(QStringLiteral("^[0-9]{2,20}$"));
    if (!number.match(action.argument).hasMatch())
      return ActionReply{ActionStatus::Unknown,
                         QStringLiteral("dial takes a number of 2 to 20 digits")};
    return std::nullopt;
  }
  // Every other known action must come without an argument.
  if (!action.argument.isEmpty())
    return ActionReply{ActionStatus::Unknown, action.name + QStringLiteral(" takes no argument")};
  return std::nullopt;
}

QByteArray DeskActionRequest(const DeskAction& action) {
  // For example {dial, "0212345678"} gives "action dial 0212345678", and {hangup, ""} gives
  // "action hangup".
  QByteArray request = "action " + action.name.toUtf8();
  if (!action.argument.isEmpty()) request += ' ' + action.argument.toUtf8();
  return request;
}

std::optional<DeskAction> ParseDeskActionRequest(const QByteArray& request) {
  // Runs of spaces count as one separator, so "action  dial 01" parses like "action dial 01"; an
  // argument holding a space makes four parts and is rejected.
  const QStringList parts = QString::fromUtf8(request).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() < 2 || parts.size() > 3 || parts[0] != QLatin1String("action"))
    return std::nullopt;
  return DeskAction{parts[1], parts.size() == 3 ? parts[2] : QString()};
}

QByteArray ActionReplyText(const ActionReply& reply) {
  QString text = reply.text;
  // Newlines become spaces so the reply stays on one line.
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QByteArray::number(static_cast<int>(reply.status)) + ' ' + text.toUtf8();
}

ActionReply ParseActionReply(const QByteArray& text) {
  const qsizetype space = text.indexOf(' ');
  bool ok = false;
  // With no space the whole text is read as the status; "2 done" gives status 2 and text "done".
  const int status = text.left(space < 0 ? text.size() : space).toInt(&ok);
  const QString rest = space < 0 ? QString() : QString::fromUtf8(text.mid(space + 1));
  // A text that does not start with a status from 0 to 3, such as "busy", comes back whole as
  // Refused.
  if (!ok || status < 0 || status > 3) return {ActionStatus::Refused, QString::fromUtf8(text)};
  return {static_cast<ActionStatus>(status), rest};
}

}  // namespace agentdesk
