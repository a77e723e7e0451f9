/*
 * A masked date field whose blank mask reads as an invalid date, and which tells when the user
 * leaves it.
 */
#include "NullableDateEdit.h"
#include <QFocusEvent>

namespace recall::reports {

namespace {
const QString &dateFormat()
{
    static const QString f = QStringLiteral("dd/MM/yyyy");
    return f;
}
} // namespace

NullableDateEdit::NullableDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
}

QDate NullableDateEdit::date() const { return QDate::fromString(text(), dateFormat()); }

void NullableDateEdit::setDate(const QDate &date) { setText(date.isValid() ? date.toString(dateFormat()) : QString()); }

void NullableDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a popup, such as the context menu, does not count as leaving
    // the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit exited();
}

} // namespace recall::reports
