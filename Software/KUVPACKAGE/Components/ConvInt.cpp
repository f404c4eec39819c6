#include "ConvInt.h"

int ConvertToInt(const QString &text)
{
    quint32 value = 0; // unsigned, so the wrap of long texts is defined behaviour
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10u + quint32(c.unicode() - '0');
    }
    return int(value);
}
