/*
 * Overloads of PrintTo, the hook GoogleTest uses to print a value in a failure message, for the Qt
 * types the tests compare. Invalid dates and times print a marker rather than an empty string.
 */
#pragma once
// Readable values in test failure messages for the Qt types the tests compare.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTime>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"';
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        // Printable ASCII stays as it is; quotes, backslashes and all other bytes print as \xHH,
        // so a newline prints as \x0A.
        if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"') {
            *os << c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}

inline void PrintTo(const QDate &d, std::ostream *os)
{
    *os << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("<invalid date>"));
}

inline void PrintTo(const QTime &t, std::ostream *os)
{
    *os << (t.isValid() ? t.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() : std::string("<invalid time>"));
}

inline void PrintTo(const QDateTime &dt, std::ostream *os)
{
    *os << (dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz t")).toStdString()
                         : std::string("<invalid date-time>"));
}

inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QSize &s, std::ostream *os) { *os << "QSize(" << s.width() << " x " << s.height() << ')'; }
