#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace recall::ui {

// Every message box and beep of the module's windows goes through these two
// functions, so a test can answer and count them without a person.

enum class MessageKind { Information, Warning, Error, Confirmation };

// Shows a modal message box and returns the button pressed.
QMessageBox::StandardButton showMessage(QWidget *parent, MessageKind kind, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// The short refusal sound (QApplication::beep by default).
void beep();

using MessageHandler =
    std::function<QMessageBox::StandardButton(QWidget *parent, MessageKind kind, const QString &title,
                                              const QString &text, QMessageBox::StandardButtons buttons)>;
using BeepHandler = std::function<void()>;

// Replaces the handler; an empty function restores the default. Returns the
// previous handler.
MessageHandler setMessageHandler(MessageHandler handler);
BeepHandler setBeepHandler(BeepHandler handler);

} // namespace recall::ui
