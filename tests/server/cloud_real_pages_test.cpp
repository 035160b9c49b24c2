// Cloud recognition on real printed pages (scripts/make-real-pages' small set: pages of three
// of Debian's PDF manuals, made on first use into the build folder): camera views of the
// collection's pages, sent as the app sends them, are named, near and far; views of the same
// books' other pages are not.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>

#include "platform/host/cloud_query.h"
#include "server/cloud/cloud_api.h"
#include "server/cloud/cloud_collection.h"
#include "server/cloud/grey_picture.h"
#include "tests/server/server_fixture.h"
#include "tools/feed/page_views.h"
#include "tools/feed/real_pages.h"

namespace server_test {
namespace {

class CloudRealPages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        set_ = new lumora::feed::RealPageSet(lumora::feed::ReadRealPages(
            LUMORA_SOURCE_DIR, std::filesystem::path(LUMORA_BINARY_DIR) / "real-pages", "small"));
        ASSERT_TRUE(set_->error.empty()) << set_->error;
        cloud_ = FreshDataDir("cloud-real-pages");
        cache_ = FreshDataDir("cloud-real-cache");
        std::filesystem::create_directories(cloud_);
        for (const auto& page : set_->database) {
            cv::imwrite((cloud_ / (page.id + ".jpg")).string(), page.picture);
            std::ofstream(cloud_ / (page.id + ".json"))
                << nlohmann::json({{"picture", page.id + ".jpg"}, {"width", 0.2}}).dump();
        }
        collection_ = server::CloudCollection::Load(cloud_, cache_, [](std::string s) {
                          return s;
                      }).release();
    }
    static void TearDownTestSuite() {
        delete collection_;
        delete set_;
        std::filesystem::remove_all(cloud_);
        std::filesystem::remove_all(cache_);
    }

    // What the collection names for a view of `page` covering `area` of a 640 x 480 frame.
    static std::string Named(const lumora::feed::RealPage& page, lumora::feed::Condition condition,
                             double area, std::uint32_t seed) {
        std::mt19937 rng(seed);
        const auto view =
            lumora::feed::MakeView(page, page.picture, condition, area, rng, 640, 480);
        const cv::Mat sent = server::DecodeGreyJpeg(platform::EncodeCloudQuery(view.grey),
                                                    server::CloudApi::kMaxQuerySide);
        const auto match = collection_->Recognise(sent);
        return match ? match->page->target : "nothing";
    }

    static inline lumora::feed::RealPageSet* set_ = nullptr;
    static inline server::CloudCollection* collection_ = nullptr;
    static inline std::filesystem::path cloud_;
    static inline std::filesystem::path cache_;
};

// At a tenth of the frame the page is found from the few keypoints its descriptors meet, then
// the rest where the fit puts them.
TEST_F(CloudRealPages, ThePagesAreNamedAtHalfAndATenthOfTheFrame) {
    for (const double area : {0.5, 0.1}) {
        for (std::size_t p = 0; p < set_->database.size(); p += 2) {
            const auto& page = set_->database[p];
            const auto condition =
                p % 4 == 0 ? lumora::feed::Condition::Clean : lumora::feed::Condition::Rotation;
            EXPECT_EQ(Named(page, condition, area, static_cast<std::uint32_t>(p) + 1), page.id)
                << lumora::feed::NameOf(condition) << " view at " << area << " of the frame";
        }
    }
}

TEST_F(CloudRealPages, TheSameBooksOtherPagesAreNotNamed) {
    for (std::size_t p = 0; p < set_->held_out.size(); ++p) {
        for (const double area : {0.25, 0.5}) {
            EXPECT_EQ(Named(set_->held_out[p], lumora::feed::Condition::Clean, area,
                            static_cast<std::uint32_t>(p) + 100),
                      "nothing")
                << set_->held_out[p].id << " at " << area << " of the frame";
        }
    }
}

}  // namespace
}  // namespace server_test
