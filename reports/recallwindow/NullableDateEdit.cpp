/*
 * Date entry field that can be left blank: an invalid date clears the text, and blank text reads
 * back as an invalid date.
 */
#include "NullableDateEdit.h"
#include "values/ValueText.h"
#include <QFocusEvent>

namespace recall::reports {

NullableDateEdit::NullableDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
}

QDate NullableDateEdit::date() const { return QDate::fromString(text(), valuetext::shortDateFormat()); }

void NullableDateEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(valuetext::shortDateFormat()) : QString());
}

void NullableDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a popup takes the focus only for a while, so neither counts as
    // leaving.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit exited();
}

} // namespace recall::reports
