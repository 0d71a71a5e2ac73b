// The desktop's one visual language: a calm flat palette (dark slate bars, light work
// areas, white fields, one blue for the main action), Noto Sans CJK KR at fixed pixel
// sizes (the windows have fixed sizes and do not follow the screen's text size), and
// the style of the input fields. Every window takes its colours and fonts from here.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace agentdesk::look {

inline constexpr QColor kBar{0x2b, 0x37, 0x45};       // dark slate bars
inline constexpr QColor kBarText{0xf2, 0xf5, 0xf8};   // text on the bars
inline constexpr QColor kBarMuted{0x9a, 0xa8, 0xb7};  // secondary text on the bars
inline constexpr QColor kWork{0xf4, 0xf6, 0xf8};      // work areas
inline constexpr QColor kPanel{0xe8, 0xec, 0xf0};     // fold-out panels
inline constexpr QColor kRule{0xd3, 0xd9, 0xe0};      // separating lines
inline constexpr QColor kField{0xff, 0xff, 0xff};     // input fields
inline constexpr QColor kFieldBorder{0xc3, 0xcb, 0xd4};
inline constexpr QColor kText{0x27, 0x30, 0x3b};       // text on the work areas
inline constexpr QColor kMuted{0x5f, 0x6b, 0x78};      // labels
inline constexpr QColor kAccent{0x2f, 0x6f, 0xb0};     // the main action, focus
inline constexpr QColor kSecondary{0xdd, 0xe3, 0xea};  // secondary buttons
inline constexpr QColor kDanger{0xc0, 0x39, 0x2b};     // stop, end

// Noto Sans CJK KR (the font family that renders Korean) at a pixel size.
QFont UiFont(int pixelSize, bool bold = false);

// Style sheet of the input fields (QLineEdit) of a window.
QString FieldStyleSheet(int pixelSize);

// The application's font and tooltip colours; the program calls it once at start.
void ApplyDesktopLook(QApplication& application);

}  // namespace agentdesk::look
