/*
 * Sends message boxes and beeps through two replaceable handlers, each kept in a function-local
 * static. showMessage and beep call the installed handler, or fall back to QMessageBox and
 * QApplication while it is empty. The setters exchange the handler and return the old one, so a
 * caller can put it back afterwards.
 */
#include "Messages.h"
#include <QApplication>
#include <utility>

namespace recall::ui {

namespace {

QMessageBox::StandardButton defaultMessage(QWidget *parent, MessageKind kind, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::information(parent, title, text, buttons);
    case MessageKind::Warning:
        return QMessageBox::warning(parent, title, text, buttons);
    case MessageKind::Error:
        return QMessageBox::critical(parent, title, text, buttons);
    case MessageKind::Confirmation:
        return QMessageBox::question(parent, title, text, buttons);
    }
    // Reached only with a value outside the four enumerators, since each case above returns.
    return QMessageBox::NoButton;
}

MessageHandler &messageHandler()
{
    // Starts empty, which selects the default box, and is constructed on first use.
    static MessageHandler handler;
    return handler;
}

BeepHandler &beepHandler()
{
    static BeepHandler handler;
    return handler;
}

} // namespace

QMessageBox::StandardButton showMessage(QWidget *parent, MessageKind kind, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
    if (const MessageHandler &h = messageHandler())
        return h(parent, kind, title, text, buttons);
    return defaultMessage(parent, kind, title, text, buttons);
}

void beep()
{
    if (const BeepHandler &h = beepHandler())
        h();
    else
        QApplication::beep();
}

MessageHandler setMessageHandler(MessageHandler handler) { return std::exchange(messageHandler(), std::move(handler)); }

BeepHandler setBeepHandler(BeepHandler handler) { return std::exchange(beepHandler(), std::move(handler)); }

} // namespace recall::ui
