/*
 * Gives dates fixed text forms and zone-free values, and classifies variants; asDateTime goes
 * through wallClock only for plain dates, so other values keep whatever zone toDateTime gives.
 */
#include "ValueText.h"

namespace recall::valuetext {

QString shortDateFormat() { return QStringLiteral("dd/MM/yyyy"); }

QString shortDateTimeFormat() { return shortDateFormat() + QStringLiteral(" HH:mm:ss"); }

QDateTime wallClock(const QDate &day, const QTime &time) { return QDateTime(day, time, Qt::UTC); }

QDateTime wallClock(const QDateTime &value)
{
    // Only the date part is tested, since value.isValid() would also reject a skipped local
    // midnight; an invalid time becomes 00:00.
    return value.date().isValid() ? wallClock(value.date(), value.time().isValid() ? value.time() : QTime(0, 0))
                                  : QDateTime();
}

QDateTime asDateTime(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate ? wallClock(value.toDate()) : value.toDateTime();
}

bool isNumeric(const QVariant &value)
{
    // The stored type decides, not convertibility: the string "12" and a bool both give false.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace recall::valuetext
