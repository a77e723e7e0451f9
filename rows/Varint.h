// Variable-length whole numbers for in-memory encodings (packed rows, the
// engine's stored pages): seven bits a byte, small numbers in one byte.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace rpt::varint {

inline void put(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

inline void putSigned(QByteArray &out, qint64 v) { put(out, (quint64(v) << 1) ^ quint64(v >> 63)); }

// Reads from `p`, which the caller knows holds a whole number.
inline quint64 get(const char *&p)
{
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const quint8 b = quint8(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

inline qint64 getSigned(const char *&p)
{
    const quint64 v = get(p);
    return qint64(v >> 1) ^ -qint64(v & 1);
}

} // namespace rpt::varint
