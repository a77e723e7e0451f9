#pragma once
#include "OutputKinds.h"

namespace recall::tools {

// One writer per kind of output (the table in OutputKinds.cpp names them).
std::unique_ptr<OutputWriter> makeCsvWriter(QIODevice *out, const QString &shown);
std::unique_ptr<OutputWriter> makePdfWriter(QIODevice *out, const QString &shown);
std::unique_ptr<OutputWriter> makeArchiveWriter(QIODevice *out, const QString &shown);

} // namespace recall::tools
