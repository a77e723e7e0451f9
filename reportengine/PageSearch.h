// Finding a text in laid-out pages: every occurrence, in page order and in
// the order the texts were laid out, with the box it covers on its page.
#pragma once

#include <QRectF>
#include <QString>
#include <vector>

#include "reportengine/PageModel.h"
#include "reportengine/PageStore.h"

namespace rpt {

struct TextHit {
    int page = 0; // absolute page number, from 1
    QRectF boxMm; // the occurrence itself, where it is drawn on the page
};

struct FindOptions {
    bool matchCase = false;
    // Only a whole word or number: "03" finds "03" but not the digits inside
    // "3.031,50" (a "." or "," between digits belongs to the number).
    bool wholeWords = false;
};

// Occurrences of `needle` in the pages' texts; none for an empty needle.
std::vector<TextHit> findText(const PageStore &pages, const QString &needle, FindOptions options = {});

} // namespace rpt
