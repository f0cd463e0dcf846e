// The look the monitor's plots share: their margins for the axis labels
// and the caption, and their colours (one per card channel for the traces).
#pragma once

#include <QColor>

namespace plotstyle {

inline constexpr int kLeft = 44;
inline constexpr int kRight = 52;
inline constexpr int kTop = 18;
inline constexpr int kBottom = 16;

inline const QColor kBackground(16, 24, 20);
inline const QColor kGrid(50, 70, 60);
inline const QColor kLabel(170, 190, 180);
inline const QColor kCaption(220, 230, 225);
inline const QColor kFrame(90, 120, 100);
inline const QColor kAlarm(255, 80, 80);
inline const QColor kChannels[] = {QColor(255, 220, 60),  QColor(80, 220, 255),
                                   QColor(120, 255, 120), QColor(255, 120, 200),
                                   QColor(255, 160, 60),  QColor(180, 140, 255),
                                   QColor(220, 220, 220), QColor(255, 90, 90)};

} // namespace plotstyle
