/*
 * Ties each table name to the query that fills it, and lists the names that make up each dashboard
 * view. A caller looks a name up, gets a pointer to a shared entry or null, asks the entry whether
 * it can answer for the marker at hand, then runs it with the queries, the period and the use. The
 * view lists hold plain names, so each must match the spelling of an entry exactly or its lookup
 * yields null.
 */
#include "server/dashboard/dashboard_tables.h"

#include <array>

namespace server {

namespace {

constexpr int kTopPages = 10;
constexpr int kPlaces = 50;
constexpr int kRecentEvents = 50;
constexpr int kLeadsShown = 500;
constexpr int kLeadsExported = 100000;

using Q = const DashboardQueries&;
using P = const Period&;
using M = const std::string&;

// Built on the first call, which C++ makes safe between threads, and const from then on, so a
// pointer into the array stays valid while the server runs. The size 9 is part of the type: a new
// entry needs it raised in both places.
const std::array<DashboardTable, 9>& Tables() {
    static const std::array<DashboardTable, 9> tables = {{
        {"scans_per_day", MarkerUse::Optional,
         [](Q q, P p, M marker, TableUse) { return q.ScansPerDay(p, marker); }},
        {"top_pages", MarkerUse::Ignored,
         [](Q q, P p, M, TableUse) { return q.TopPages(p, kTopPages); }},
        {"content", MarkerUse::Optional,
         [](Q q, P p, M marker, TableUse) { return q.ContentViews(p, marker); }},
        {"platforms", MarkerUse::Optional,
         [](Q q, P p, M marker, TableUse) { return q.Platforms(p, marker); }},
        {"calls_to_action", MarkerUse::Optional,
         [](Q q, P p, M marker, TableUse) { return q.CallsToAction(p, marker); }},
        {"accounts", MarkerUse::Ignored, [](Q q, P p, M, TableUse) { return q.Accounts(p); }},
        {"places", MarkerUse::Ignored, [](Q q, P p, M, TableUse) { return q.Places(p, kPlaces); }},
        {"recent", MarkerUse::Required,
         [](Q q, P, M marker, TableUse) { return q.RecentEvents(marker, kRecentEvents); }},
        {"leads", MarkerUse::Ignored,
         [](Q q, P p, M, TableUse use) {
             // The one query whose bound depends on the use: 500 rows on a card, 100000 in an
             // export.
             return q.Leads(p, use == TableUse::Export ? kLeadsExported : kLeadsShown);
         }},
    }};
    return tables;
}

constexpr std::array<std::string_view, 7> kOverview = {
    "scans_per_day", "top_pages", "content", "platforms", "calls_to_action", "accounts", "places"};
constexpr std::array<std::string_view, 5> kMarker = {"scans_per_day", "content", "platforms",
                                                     "calls_to_action", "recent"};
constexpr std::array<std::string_view, 1> kLeads = {"leads"};

}  // namespace

const DashboardTable* FindDashboardTable(std::string_view name) {
    for (const auto& table : Tables()) {
        if (table.name == name) {
            return &table;
        }
    }
    return nullptr;
}

std::span<const std::string_view> OverviewTables() {
    return kOverview;
}
std::span<const std::string_view> MarkerTables() {
    return kMarker;
}
std::span<const std::string_view> LeadsTables() {
    return kLeads;
}

}  // namespace server
