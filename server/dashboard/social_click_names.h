#pragma once
// A social click is recorded with the id of the button the reader pressed ("1"), which means
// nothing to an author: the calls-to-action table names the button from the marker's record
// ("email: hello@lumora.example"), read as the app reads its social groups. An id the record
// no longer has, or a record that cannot be read, stays as "button N".

#include <filesystem>

#include "server/dashboard/dashboard_queries.h"

namespace server {

// Rewrites the "detail" of the "social click" rows of a calls-to-action table.
void NameSocialClicks(ResultTable& calls_to_action, const std::filesystem::path& content_dir);

}  // namespace server
