#pragma once
// A result table as CSV (RFC 4180: comma separated, CRLF lines, fields quoted when they hold
// a comma, quote or line break). Cells that a spreadsheet would run as a formula (starting
// with "=", "+", "-", "@", a tab or a carriage return) are written with a leading "'" so a
// reader's typed text never becomes a formula in the author's spreadsheet.

#include <string>

#include "server/dashboard/dashboard_queries.h"

namespace server {

std::string ToCsv(const ResultTable& table);

}  // namespace server
