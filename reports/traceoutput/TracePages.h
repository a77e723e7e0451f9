// The trace laid out on the report engine's page model: A4 landscape pages
// under a page header like the recall report's, each section a titled table.
#pragma once
#include "reports/trace/RecallTrace.h"
#include <QDateTime>
#include <functional>
#include <vector>

#include "reportengine/PageModel.h"

namespace recall::trace {

// Paper and orientation of the trace's pages.
rpt::PageSetupInfo tracePageSetup();

// Every page of the trace, numbered from 1. Each page carries the page
// header ("Rastreamento de Lotes - Recall", company, slaughter days, lot,
// sequence, base date, grouping, when it was printed, "Página x de y"); then
// the sections in order, each under its title with its column headings
// repeated on every page it runs onto, its rows whole (a row never splits
// across pages; a long text wraps to three lines and is cut with "…" past
// them), and a "Total" line for its totalled columns. A section wider than
// the page is printed in parts, each repeating the columns that name a row.
// `printed` is the moment shown (the clock when invalid).
std::vector<rpt::Page> tracePages(const RecallTrace &trace, const QDateTime &printed = {});

// The same pages one by one, for a device that takes them as they come;
// false as soon as `take` refuses one.
bool layTracePages(const RecallTrace &trace, const std::function<bool(rpt::Page &&)> &take,
                   const QDateTime &printed = {});

} // namespace recall::trace
