/*
 * Takes a run's output files through staging, commit or cleanup as one group. Each step finishes
 * its checks on the whole group before it changes anything on disk.
 */
#include "StagedOutputs.h"

namespace recall::tools {

using files::OutputError;
using files::StagedFile;

void StagedOutputs::stage(const QList<OutputTarget> &targets, const files::Inputs &inputs)
{
    m_files.clear();
    for (const OutputTarget &t : targets) {
        auto file = std::make_unique<StagedFile>(t.path, t.label);
        file->inspect();
        m_files.push_back(std::move(file));
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        files::refuseInputs(*m_files[i], inputs);
        // Comparing only with earlier files covers each pair once: the third is checked against
        // the first and second.
        for (size_t j = 0; j < i; ++j)
            if (m_files[j]->destinationKey() == m_files[i]->destinationKey())
                throw OutputError(QStringLiteral("%1 \"%2\" e %3 \"%4\" são o mesmo arquivo")
                                      .arg(m_files[j]->label(), m_files[j]->shown(), m_files[i]->label(),
                                           m_files[i]->shown()),
                                  true);
    }
    // Runs only after every target has passed, so a refusal above creates no temporary file.
    for (auto &file : m_files)
        file->create();
}

void StagedOutputs::commit()
{
    // A separate loop, so that a target refused now stops the run before the first rename.
    for (auto &file : m_files)
        file->recheck();
    files::CommitGuard guard;
    for (auto &file : m_files)
        file->commit();
}

QString StagedOutputs::abandon(const QString &message)
{
    QStringList said{message};
    for (auto &file : m_files)
        if (const QString left = file->discard(); !left.isEmpty())
            said << left;
    return said.join(QStringLiteral("; "));
}

void StagedOutputs::rethrow(const StagedFile &file, const OutputError &e)
{
    // The false flag reports the file's own failure as an output error rather than a usage error.
    if (file.failed())
        throw OutputError(file.failure(), false);
    throw e;
}

} // namespace recall::tools
