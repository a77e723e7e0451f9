#pragma once
#include <QDate>
#include <QLineEdit>

namespace recall::reports {

// A date field typed as dd/mm/yyyy through a mask, which may also be left
// empty (no date). The text a user sees is the module's short date format.
class NullableDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    // Invalid when the field is empty, incomplete or not a calendar date.
    QDate date() const;
    // An invalid date empties the field.
    void setDate(const QDate &date);

signals:
    // The focus left the field for another control of the window (not for
    // another window or a menu).
    void exited();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace recall::reports
