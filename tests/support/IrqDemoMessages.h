// The texts of irqdemo's plain message dialogs for fields it cannot take,
// as its tests expect them.
#pragma once

#include <QString>

inline const QString kIntegerMessage =
    QStringLiteral("V textovém poli musí být vyplněny celočíselné hodnoty");
inline const QString kNumberMessage =
    QStringLiteral("Frekvence časovače musí být kladné číslo");
inline const QString kRangeMessage =
    QStringLiteral("Frekvence časovače musí být v rozsahu ~3-1000");
