// The real image loader against a local TLS server: PNG and JPEG pictures arrive with their
// size and pixels under their texture name; an HTTP error, a page that is no picture, a cut
// picture and ones beyond the bounds come back as failures; the cache on disk answers within
// its lifetime and is fetched anew once it has run out.
#include "platform/host/host_image_loader.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/host/host_web.h"
#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

using test_support::TempDir;
using test_support::TestCertificates;
using test_support::TlsTestServer;

// Pictures are encoded in memory, served by one TLS server that the whole suite shares, and
// fetched by a loader that is built anew for each test with its own cache folder and a clock set
// by hand. LoadOnce starts a load, then pumps the web layer and the loader in turn until the
// callback has come. Requests are counted for /counted.png alone, which tells an answer from disk
// from a fetch. The encoder may hand over its output in several pieces, so they are appended here.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// A width x height picture, red rising left to right, opaque.
std::string Encode(int width, int height, bool jpeg) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        // Only red is written; green and blue stay 0. At width 8, column 3 gets 255 * 3 / 7 = 109
        // and column 7 gets 255. The max keeps a picture one pixel wide from dividing by zero.
        for (int x = 0; x < width; ++x)
            rgb[static_cast<std::size_t>((y * width + x) * 3)] =
                static_cast<unsigned char>(255 * x / std::max(1, width - 1));
    }
    std::string bytes;
    // The last arguments differ in meaning: 90 is the JPEG quality, width * 3 the PNG's bytes per
    // row. JPEG is lossy, so tests compare its colours with a margin.
    if (jpeg)
        stbi_write_jpg_to_func(Append, &bytes, width, height, 3, rgb.data(), 90);
    else
        stbi_write_png_to_func(Append, &bytes, width, height, 3, rgb.data(), width * 3);
    return bytes;
}

class HostImageLoaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certs_ = new TestCertificates(TestCertificates::Make("images"));
        server_ = new TlsTestServer(*certs_);
        auto& http = server_->Http();
        Serve(http, "/a.png", Encode(8, 4, false), "image/png");
        Serve(http, "/b.jpg", Encode(6, 6, true), "image/jpeg");
        Serve(http, "/page.png", "<html><body>Not here</body></html>", "text/html");
        const std::string png = Encode(16, 16, false);
        // The first half still starts as a PNG does, so it is recognised as a picture and fails
        // only when it is read.
        Serve(http, "/cut.png", png.substr(0, png.size() / 2), "image/png");
        // The first chunk after the header claims two gigabytes.
        std::string lying = png;
        // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum
        // 4), so bytes 33 to 36 are the next chunk's big-endian length.
        lying.replace(33, 4, std::string("\x7f\xff\xff\xff", 4));
        Serve(http, "/lying.png", lying, "image/png");
        Serve(http, "/wide.png", Encode(300, 2, false), "image/png");
        // The picture's 64x64 pixels are within bounds; the 5000 bytes after it push the body past
        // the 4096 allowed.
        Serve(http, "/heavy.png", Encode(64, 64, false) + std::string(5000, '\0'), "image/png");
        // The server hangs up after part of the picture it announced.
        const std::string announced = Encode(32, 32, false);
        http.Get("/hangup.png", [announced](const httplib::Request&, httplib::Response& res) {
            // The full size is announced, but the first call writes half and the second, at an
            // offset above 0, returns false, which breaks off the response. The picture is
            // captured by value because the handler outlives this function.
            res.set_content_provider(announced.size(), "image/png",
                                     [announced](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             return false;
                                         sink.write(announced.data(), announced.size() / 2);
                                         return true;
                                     });
        });
        http.Get("/counted.png", [](const httplib::Request&, httplib::Response& res) {
            ++counted_requests_;
            res.set_content(Encode(2, 2, false), "image/png");
        });
        server_->Start();
    }
    static void TearDownTestSuite() {
        // The server goes first, as it was built from the certificates.
        delete server_;
        delete certs_;
    }
    static void Serve(httplib::Server& http, const std::string& path, std::string body,
                      std::string type) {
        // Body and type are copied into the handler, which runs long after this call has returned.
        http.Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
    }

    // The counter is static and would otherwise carry over from the test before.
    void SetUp() override { counted_requests_ = 0; }

    // One load run to its callback (real time, at most 15 s): the result, or none.
    std::optional<LoadedImage> LoadOnce(const std::string& path, ImageCachePolicy cache = {}) {
        std::optional<LoadedImage> result;
        int calls = 0;
        loader_.Load(server_->Url(path), cache, [&](const LoadedImage& image) {
            result = image;
            ++calls;
        });
        // The limit runs on the real clock: now_ stands still while a load is under way.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (calls == 0 && std::chrono::steady_clock::now() < give_up) {
            web_.WaitForActivity(0.02);
            web_.Pump();
            loader_.Pump();
        }
        // A load that ran out of time shows here as 0 calls and leaves the result empty.
        EXPECT_EQ(calls, 1) << path;
        EXPECT_EQ(loader_.PendingCount(), 0u);
        return result;
    }

    static TestCertificates* certs_;
    static TlsTestServer* server_;
    // Atomic because the server's threads raise it while the test reads it.
    static std::atomic<int> counted_requests_;

    TempDir data_;
    // In seconds, like the cache lifetimes. Only the tests move it, so an entry's age is exact.
    double now_ = 1000.0;
    HostWeb web_{{.ca_file = certs_->ca_file.string()}};
    // Declared after web_, which it is given: members are built in this order and destroyed in
    // reverse.
    HostImageLoader loader_{web_,
                            {.cache_folder = data_.Path() / "ImageCache",
                             .limits = {.max_width = 256, .max_height = 256, .max_bytes = 4096},
                             .now = [this] { return now_; }}};
};

TestCertificates* HostImageLoaderTest::certs_ = nullptr;
TlsTestServer* HostImageLoaderTest::server_ = nullptr;
std::atomic<int> HostImageLoaderTest::counted_requests_{0};

TEST_F(HostImageLoaderTest, PngAndJpegArriveWithTheirSizeAndPixelsUnderTheirTextureName) {
    struct Case {
        const char* path;
        int width;
        int height;
    };
    for (const Case& c : {Case{"/a.png", 8, 4}, Case{"/b.jpg", 6, 6}}) {
        SCOPED_TRACE(c.path);
        const auto image = LoadOnce(c.path);
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->Failed()) << image->error;
        EXPECT_EQ(image->url, server_->Url(c.path));
        EXPECT_EQ(image->texture, server_->Url(c.path));
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        const Picture* picture = loader_.Find(image->texture);
        ASSERT_NE(picture, nullptr);
        // Four bytes a pixel, though the sources have three channels: 8x4 gives 128 bytes, with
        // the alpha filled in.
        ASSERT_EQ(picture->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
        EXPECT_EQ(picture->rgba[3], 255);                                            // opaque
        EXPECT_GT(picture->rgba[static_cast<std::size_t>((c.width - 1) * 4)], 200);  // red right
    }
}

TEST_F(HostImageLoaderTest, WhatIsNoUsablePictureComesBackAsAFailureAndKeepsNoTexture) {
    struct Case {
        const char* path;
        const char* error;
    };
    for (const Case& c :
         {Case{"/missing.png", "HTTP/1.1 404 Not Found"},
          Case{"/page.png", "not a PNG or JPEG picture"}, Case{"/cut.png", "unreadable picture"},
          Case{"/lying.png", "unreadable picture: damaged or cut PNG chunks"},
          Case{"/hangup.png", ""},  // the transfer's own error
          Case{"/wide.png", "picture too large: 300x2 (at most 256x256)"},
          Case{"/heavy.png", "picture too large: "}}) {
        SCOPED_TRACE(c.path);
        // The cache is asked for, so that an entry missing afterwards is due to the failure and
        // not to the policy.
        const auto image = LoadOnce(c.path, {true, 600});
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->Failed());
        // The expected text needs to match only the start of the error; the empty one for
        // /hangup.png therefore accepts whatever the transfer reports.
        EXPECT_EQ(image->error.rfind(c.error, 0), 0u) << image->error;
        EXPECT_EQ(image->texture, "");
        EXPECT_EQ(loader_.Find(server_->Url(c.path)), nullptr);
        // Nothing of it is cached: the next load asks the server again.
        ImageCache cache(data_.Path() / "ImageCache");
        EXPECT_FALSE(cache.Fresh(server_->Url(c.path), 600, now_));
    }
}

TEST_F(HostImageLoaderTest, TheCacheAnswersWithinItsLifetimeAndIsFetchedAnewAfterIt) {
    ASSERT_FALSE(LoadOnce("/counted.png", {true, 600})->Failed());
    EXPECT_EQ(counted_requests_, 1);
    // The entry's file name is a digest of the address: nothing of the address reaches the path.
    const auto entry =
        ImageCache(data_.Path() / "ImageCache").EntryFile(server_->Url("/counted.png"));
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(entry.filename().string().size(), 64u + 4u);

    now_ += 599;
    const auto cached = LoadOnce("/counted.png", {true, 600});
    ASSERT_FALSE(cached->Failed());
    EXPECT_EQ(cached->width, 2);
    EXPECT_EQ(counted_requests_, 1);

    now_ += 1;  // 600 s after the fetch: run out
    // The lifetime excludes its last second: age 599 was answered from disk, age 600 is not. The
    // hit at 599 did not renew the entry, or it would be one second old here.
    ASSERT_FALSE(LoadOnce("/counted.png", {true, 600})->Failed());
    EXPECT_EQ(counted_requests_, 2);
    // The renewed entry counts from the new fetch.
    now_ += 300;
    // The entry is 300 s old, counted from the second fetch; counted from the first it would be
    // 900 s old and fetched again.
    LoadOnce("/counted.png", {true, 600});
    EXPECT_EQ(counted_requests_, 2);

    // A load without the cache always asks.
    LoadOnce("/counted.png");
    EXPECT_EQ(counted_requests_, 3);
}

// A load without the cache leaves nothing on disk; an entry stamped after the loader's now (the
// calendar set back) is no answer, however long the lifetime.
TEST_F(HostImageLoaderTest, NoCacheWritesNoEntryAndAnEntryFromTheFutureIsFetchedAnew) {
    const auto entry =
        ImageCache(data_.Path() / "ImageCache").EntryFile(server_->Url("/counted.png"));
    ASSERT_FALSE(LoadOnce("/counted.png", {false, 600})->Failed());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(counted_requests_, 1);

    ASSERT_FALSE(LoadOnce("/counted.png", {true, 600})->Failed());
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(counted_requests_, 2);
    now_ -= 1;
    ASSERT_FALSE(LoadOnce("/counted.png", {true, 600})->Failed());
    EXPECT_EQ(counted_requests_, 3);
}

TEST_F(HostImageLoaderTest, AnEntryThatNoLongerDecodesIsDroppedAndTheNextLoadFetches) {
    ImageCache cache(data_.Path() / "ImageCache");
    const std::string url = server_->Url("/counted.png");
    const std::string junk = "not a picture";
    // Written straight into the loader's folder at the current time, so the entry counts as fresh
    // and is tried before the server.
    ASSERT_TRUE(cache.Keep(url, std::as_bytes(std::span(junk.data(), junk.size())), now_));
    const auto image = LoadOnce("/counted.png", {true, 600});
    // The load reports the failure instead of turning to the server, as the count of 0 shows;
    // deleting the entry is what lets the next load fetch.
    EXPECT_TRUE(image->Failed());
    EXPECT_EQ(counted_requests_, 0);
    EXPECT_FALSE(std::filesystem::exists(cache.EntryFile(url)));
    EXPECT_FALSE(LoadOnce("/counted.png", {true, 600})->Failed());
    EXPECT_EQ(counted_requests_, 1);
}

TEST_F(HostImageLoaderTest, NoLoadCallsBackInsideTheCallThatAskedForIt) {
    LoadOnce("/a.png", {true, 600});  // now cached
    int calls = 0;
    loader_.Load(server_->Url("/a.png"), {true, 600}, [&](const LoadedImage&) { ++calls; });
    EXPECT_EQ(calls, 0);
    // Pumping the loader alone is enough, since an answer from disk needs nothing from the web
    // layer.
    loader_.Pump();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform
