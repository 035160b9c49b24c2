/*
 * Turns a result table into CSV text in one pass: ToCsv walks the headings and rows, CellText
 * makes each cell a string, and AppendField guards and quotes it.
 */
#include "server/dashboard/csv_table.h"

namespace server {

namespace {

std::string CellText(const nlohmann::json& cell) {
    if (cell.is_string()) {
        return cell.get<std::string>();
    }
    // Null becomes an empty field; numbers keep their JSON spelling, so -5 is written as -5
    // without an apostrophe.
    return cell.is_null() ? "" : cell.dump();
}

void AppendField(std::string& out, std::string text, bool from_reader) {
    if (from_reader && !text.empty() &&
        std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
        // The apostrophe goes in before quoting and so lands inside the quotes: =A1,B1 becomes
        // "'=A1,B1".
        text.insert(0, 1, '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        out += c;
        // A quote inside a quoted field is doubled, so a reader does not take it for the end of
        // the field.
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

}  // namespace

std::string ToCsv(const ResultTable& table) {
    std::string out;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendField(out, table.columns[i], false);
    }
    out += "\r\n";
    for (const auto& row : table.rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            // Numbers are ours; texts may be what a reader typed.
            AppendField(out, CellText(row[i]), row[i].is_string());
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace server
