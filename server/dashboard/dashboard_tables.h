#pragma once
// The dashboard's tables by name: the one place that says which query answers a card of the
// overview, of a page's view, of the leads list and of each CSV export.
//
//   const DashboardTable* table = FindDashboardTable("places");
//   if (table && table->Answers(marker)) result = table->run(queries, period, marker,
//   TableUse::Card);
//
// Not for: reading the period or the marker from a request (the routes do).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/dashboard/dashboard_queries.h"

namespace server {

// Where a table is shown: a card has a short list; an export carries every row up to its bound.
enum class TableUse { Card, Export };

enum class MarkerUse {
    Ignored,   // the table covers every page
    Optional,  // all pages, or the one named
    Required,  // only for one named page
};

struct DashboardTable {
    std::string_view name;
    MarkerUse marker;
    std::function<ResultTable(const DashboardQueries&, const Period&, const std::string& marker,
                              TableUse)>
        run;

    // Whether the table can be made for `marker` ("" = every page).
    bool Answers(const std::string& for_marker) const {
        return marker != MarkerUse::Required || !for_marker.empty();
    }
};

// nullptr for a name no table has.
const DashboardTable* FindDashboardTable(std::string_view name);

// The cards of each view, in the order the page shows them.
std::span<const std::string_view> OverviewTables();
std::span<const std::string_view> MarkerTables();
std::span<const std::string_view> LeadsTables();

}  // namespace server
