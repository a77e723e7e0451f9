#pragma once
#include "OutputKinds.h"

namespace recall::tools {

// One writer per kind of output (the table in OutputKinds.cpp names them).
std::unique_ptr<OutputWriter> makeCsvWriter(StagedFile &out);
std::unique_ptr<OutputWriter> makePdfWriter(StagedFile &out);
std::unique_ptr<OutputWriter> makeArchiveWriter(StagedFile &out);
std::unique_ptr<OutputWriter> makeXlsxWriter(StagedFile &out);

} // namespace recall::tools
