// What the ring popup shows and sends, as pure rules: the customer-class label and the
// caption, the business day of "today's calls", the map window's argument, the location
// provider's name and the popup record for a customer-management program.
#pragma once

#include <QDateTime>
#include <QString>

namespace agentdesk {

// The label of the customer's class and the caption's suffix.
struct CustomerClassLook {
  enum class Colours { Red, Grey, RedToYellow, Yellow };
  QString label;
  Colours colours = Colours::Yellow;
  int pointSize = 8;
  bool bold = false;
  QString captionSuffix;
};
// "100" VIP, "200" opt-out, "300" call routing (only with the voice server, UseVMS 3 and
// above); anything else the guidance look.
CustomerClassLook LookOfCustomerClass(const QString& classCode, int useVms);
// "콜팝업정보    ( 발신자 번호 >>>> <ani>" + the class's suffix.
QString RingPopupCaption(const QString& formattedAni, const CustomerClassLook& look);

// The business day the popup lists the customer's calls of: 08:00:00 to 23:59:59 of
// today from 08:00 on, else yesterday 08:00:00 to today 07:59:59. As the texts the
// procedure takes ("YYYY-MM-DD hh:mm:ss").
struct BusinessDay {
  QString start;
  QString end;
};
BusinessDay BusinessDayOf(const QDateTime& now);

// "x=<longitude>&y=<latitude>&dlevel=<zoom>". A coordinate that is not a plain decimal
// number is percent-encoded, so that it cannot add keys of its own to the query.
QString LocviewArgument(const QString& longitude, const QString& latitude, int zoom);

// The map window's settings, as the popup shows them and the map window starts with:
// the zoom level (12 when none is saved), the fixed size and whether the map ends with
// the call. Saved when a popup with a map panel closes.
struct MapSettings {
  int level = 12;
  bool fixedSize = true;
  bool autoClose = false;
};
MapSettings LoadMapSettings();
void SaveMapSettings(const MapSettings& settings);

// The location provider's name by its code (1 to 3; anything else the generic name).
QString LocationProviderName(const QString& company);

// The popup record a customer-management program reads:

}  // namespace agentdesk
