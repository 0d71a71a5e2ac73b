/*
 * Rules for the incoming-call popup and its map view: how a customer class code looks in the
 * caption, and the business-day time range around a given moment. It also covers the map settings
 * read from and written to stored integers, the argument string for the location viewer, and a
 * location provider's display name.
 */
#include "agentdesk/core/ring_popup_rules.h"

#include <QRegularExpression>
#include <QUrl>

#include "common/config_keys.h"
#include "common/text_helpers.h"

namespace agentdesk {
namespace {

const QTime kDayStart(8, 0, 0);
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString coordinate(const QString& value) {
  // A plain signed decimal such as "-37.5" passes unchanged; anything else is percent-encoded.
  static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
  if (plain.match(value).hasMatch()) return value;
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

CustomerClassLook LookOfCustomerClass(const QString& classCode, int useVms) {
  using C = CustomerClassLook::Colours;
  if (classCode == QLatin1String("100"))
    return {QStringLiteral("VIP 고객"), C::Red, 11, true, QStringLiteral(" )   [VIP 고객]")};
  if (classCode == QLatin1String("200")) {
    return {QStringLiteral("080 수신거부"), C::Grey, 8, true,
            QStringLiteral(" )   [080 수신거부 .....]")};
  }
  // Code 300 gets its own look only when useVms is 3 or more; otherwise it falls to the default.
  if (classCode == QLatin1String("300") && useVms >= 3) {
    return {QStringLiteral("Call 라우팅"), C::RedToYellow, 8, true,
            QStringLiteral(" )   [Call 라우팅 .....]")};
  }
  return {QStringLiteral("안내 멘트"), C::Yellow, 8, false, QStringLiteral(" )")};
}

QString RingPopupCaption(const QString& formattedAni, const CustomerClassLook& look) {
  return QStringLiteral("콜팝업정보    ( 발신자 번호 >>>> ") + formattedAni + look.captionSuffix;
}

// At or after 08:00 the range runs from today 08:00:00 to 23:59:59. Before 08:00 it runs from
// yesterday 08:00:00 to today 07:59:59, so at 02:00 the range starts the previous morning.
BusinessDay BusinessDayOf(const QDateTime& now) {
  const QDate today = now.date();
  if (now.time() >= kDayStart) {
    return {QDateTime(today, kDayStart).toString(kDateTimeFormat),
            QDateTime(today, QTime(23, 59, 59)).toString(kDateTimeFormat)};
  }
  return {QDateTime(today.addDays(-1), kDayStart).toString(kDateTimeFormat),
          QDateTime(today, QTime(7, 59, 59)).toString(kDateTimeFormat)};
}

MapSettings LoadMapSettings() {
  MapSettings settings;
  // A stored level of 0 keeps the default. SizeFix counts as fixed unless it is 2, and autoClose
  // is on only when it is 1.
  if (const int level = ReadInt(reg::DLevel); level != 0) settings.level = level;
  settings.fixedSize = ReadInt(reg::SizeFix) != 2;
  settings.autoClose = ReadInt(reg::AutoClose) == 1;
  return settings;
}

void SaveMapSettings(const MapSettings& settings) {
  WriteInt(reg::DLevel, settings.level);
  WriteInt(reg::SizeFix, settings.fixedSize ? 1 : 2);
  WriteInt(reg::AutoClose, settings.autoClose ? 1 : 2);
}

QString LocviewArgument(const QString& longitude, const QString& latitude, int zoom) {
  // Joined, not formatted: an encoded value holds '%' signs of its own.
  return QStringLiteral("x=") + coordinate(longitude) + QStringLiteral("&y=") +
         coordinate(latitude) + QStringLiteral("&dlevel=") + QString::number(zoom);
}

QString LocationProviderName(const QString& company) {
  if (company == QLatin1String("1")) return QStringLiteral("드림드라이브");
  if (company == QLatin1String("2")) return QStringLiteral("어플이야");
  if (company == QLatin1String("3")) return QStringLiteral("스마트 애드팝");
  return QStringLiteral("어플 연동");
}

}  // namespace agentdesk
