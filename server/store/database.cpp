#include "server/store/database.h"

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

std::string SqlDialect::Expand(std::string_view sql, SqlEngine engine) {
    const std::string_view row_id = engine == SqlEngine::Sqlite
                                        ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                        : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    std::string out(sql);
    for (auto at = out.find(kRowId); at != std::string::npos; at = out.find(kRowId, at)) {
        out.replace(at, kRowId.size(), row_id);
        at += row_id.size();
    }
    return out;
}

}  // namespace server
