/*
 * Loads the connection settings for a run and collects the inputs that its outputs must not
 * overwrite. The settings are parsed first because the server name in them determines the other
 * inputs.
 */
#include "RunInputs.h"
#include "session/ConnectionSettings.h"
#include "session/RegularFile.h"
#include "session/SessionError.h"
#include "session/SessionInputs.h"

namespace recall::tools {

using files::OutputError;

RunInputs readRunInputs(const QByteArray &settingsPath)
{
    QByteArray text;
    try {
        text = session::readRegularFile(settingsPath, session::ConnectionSettings::kMaxBytes,
                                        QStringLiteral("--settings:"));
    } catch (const session::SessionError &e) {
        // Callers then handle one error type for inputs and outputs; the true flag marks it as a
        // usage error.
        throw OutputError(e.message(), true);
    }
    RunInputs in;
    // The same text the host hands over, in the system's 8-bit encoding.
    in.settings = session::ConnectionSettings::parse(session::decodeHostText(text));
    in.inputs = session::sessionInputs(in.settings.serverName());
    // The settings file itself joins the list, so an output aimed at it is refused too.
    in.inputs.files.prepend({QStringLiteral("o arquivo de configurações de conexão (--settings)"), settingsPath});
    return in;
}

} // namespace recall::tools
