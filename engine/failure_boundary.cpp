/*
 * Turns the exception being handled into one error log line that names where it was thrown.
 */
#include "engine/failure_boundary.h"

#include <stdexcept>
#include <string>

#include "engine/log.h"

namespace engine {

void LogCurrentException(std::string_view where, std::string_view member) {
    std::string line = "Exception in ";
    line += where;
    if (!member.empty()) {
        line += '.';
        line += member;
    }
    line += ": ";
    try {
        // Rethrows the current exception so the clauses below can pick its text by type.
        throw;
    } catch (const std::exception& e) {
        line += e.what();
    } catch (...) {
        line += "unknown exception";
    }
    LogError(line);
}

}  // namespace engine
