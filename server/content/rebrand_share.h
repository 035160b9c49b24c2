#pragma once
// The platform's rebrand share for one tenant: "/Shared/Rebrand/<tenant>/" + the device
// database pair and its timestamp, the main and side menus, and the four web pages. The
// database files and the timestamp are served byte for byte as they are in the folder.
// Any other tenant, and any other file, is 404.

#include <httplib.h>

#include <string>

#include "server/content/content_folder.h"

namespace server {

class RebrandShare {
  public:
    RebrandShare(const ContentFolder& content, std::string rebrand_id);

    void Install(httplib::Server& http);

  private:
    void Serve(const httplib::Request& request, httplib::Response& response);

    const ContentFolder& content_;
    std::string rebrand_id_;
};

}  // namespace server
