/*
 * Holds what both engines share: choosing the engine from the location text, building multi-row
 * inserts, and filling in the engine's own row id wording. Inserts run on whichever runner the
 * caller passes, so they can be part of a larger transaction.
 */
#include "server/store/database.h"

#include <stdexcept>

namespace server {

bool Database::IsPostgresLocation(std::string_view location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> Database::Open(const std::string& location) {
    if (IsPostgresLocation(location)) {
        return OpenPostgresDatabase(location);
    }
    return OpenSqliteDatabase(location);
}

void InsertRows(SqlRunner& runner, std::string_view insert, std::size_t columns,
                const std::vector<SqlValue>& values) {
    constexpr std::size_t kMostRows = 64;
    // Zero columns is tested first, as the modulo here and the division below would otherwise
    // divide by zero.
    if (columns == 0 || values.size() % columns != 0) {
        throw std::logic_error("InsertRows: values do not fill whole rows");
    }
    std::size_t left = values.size() / columns;
    auto next = values.begin();
    while (left > 0) {
        // Finds the largest power of two up to 64 that still fits: 100 rows go out as 64, 32 and
        // 4. No values means no statement.
        std::size_t rows = kMostRows;
        while (rows > left) {
            rows /= 2;
        }
        std::string sql(insert);
        std::size_t parameter = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            sql += row == 0 ? "(" : ", (";
            for (std::size_t column = 0; column < columns; ++column) {
                // Numbering runs on across rows: with 3 columns the second row is (?4, ?5, ?6).
                sql += column == 0 ? "?" : ", ?";
                sql += std::to_string(++parameter);
            }
            sql += ")";
        }
        const auto end = next + static_cast<std::ptrdiff_t>(rows * columns);
        runner.Execute(sql, std::vector<SqlValue>(next, end));
        next = end;
        left -= rows;
    }
}

std::string SqlDialect::Expand(std::string_view sql, SqlEngine engine) {
    const std::string_view row_id = engine == SqlEngine::Sqlite
                                        ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                        : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    std::string out(sql);
    for (auto at = out.find(kRowId); at != std::string::npos; at = out.find(kRowId, at)) {
        out.replace(at, kRowId.size(), row_id);
        // The search goes on after the inserted text, so that text is not scanned again.
        at += row_id.size();
    }
    return out;
}

}  // namespace server
