/*
 * Turns a SlidingPage into a feed script with one page and three position keys, then renders it to
 * the video and the truth file.
 */
#include "tests/support/page_feed.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "tools/feed/feed_renderer.h"

namespace test_support {

std::string RenderSlidingPageFeed(const SlidingPage& page, const std::filesystem::path& video) {
    lumora::feed::FeedScript script;
    script.width = 480;
    script.height = 360;
    script.fps = page.fps;
    script.seconds = page.seconds;
    lumora::feed::FeedPage printed;
    printed.name = page.name;
    // imread gives an empty picture, not an exception, for a file it cannot read.
    printed.picture = cv::imread(page.picture.string());
    printed.width = 20;
    printed.height = page.height;
    // With seconds = 2 the keys fall at 0, 0.5 and 2, so a clip must last longer than half a
    // second to keep them in order.
    printed.keys = {{0.0, page.from_x, 0, page.distance},
                    {0.5, 0, 0, page.distance},
                    {page.seconds, 1, 0, page.distance, 10}};
    script.pages.push_back(std::move(printed));
    const lumora::feed::FeedRenderer renderer(script);
    EXPECT_EQ(lumora::feed::WriteFeed(renderer, video.string(),
                                      (video.parent_path() / "truth.jsonl").string()),
              "");
    return video.string();
}

}  // namespace test_support
