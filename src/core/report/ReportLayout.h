#pragma once

#include "core/report/PreparedReport.h"
#include "core/report/ReportTemplate.h"

// Lays a filled template out into pages: bands in template order, one data band per row of its data set,
// text that grows with its content pushing what lies below it down, page headers and footers on every page,
// and fields ([DS."field"], [Line#], [Page#], [TotalPages#]) filled in. An endless page ends with its content.
class ReportLayout
{
public:
    static PreparedReport prepare(const ReportTemplate &report);
};
