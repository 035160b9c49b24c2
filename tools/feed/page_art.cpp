/*
 * Draws made-up printed pages whose layout, words, shapes and colours follow from a name.
 * MakePageArt seeds one generator from the name and hands it from step to step, so the order of
 * calls is part of the result: an extra draw changes what comes after it. The boxes are worked out
 * from the page size, and the text blocks go on after the photo and figure.
 */
#include "tools/feed/page_art.h"

#include <functional>
#include <opencv2/imgproc.hpp>
#include <random>

namespace lumora::feed {
namespace {

std::string RandomWord(std::mt19937& rng) {
    static const char* kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<int> length(2, 9);
    std::uniform_int_distribution<int> letter(0, 61);
    std::string word;
    for (int i = length(rng); i > 0; --i)
        word += kLetters[letter(rng)];
    return word;
}

void DrawTextBlock(cv::Mat& page, cv::Rect box, double scale, std::mt19937& rng) {
    const int line_height = static_cast<int>(22 * scale);
    for (int y = box.y + line_height; y < box.y + box.height; y += line_height) {
        std::string line;
        int x = box.x;
        while (true) {
            const std::string word = RandomWord(rng);
            int baseline = 0;
            const cv::Size size =
                cv::getTextSize(word + " ", cv::FONT_HERSHEY_SIMPLEX, 0.5 * scale, 1, &baseline);
            // The width includes a trailing space, so a word needs room for that too. The word
            // that does not fit is thrown away, not carried to the next line, but its random draws
            // have still been used up.
            if (x + size.width > box.x + box.width)
                break;
            cv::putText(page, word, {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.5 * scale,
                        cv::Scalar(30, 30, 30), 1, cv::LINE_AA);
            x += size.width;
        }
    }
}

void DrawFigure(cv::Mat& page, cv::Rect box, std::mt19937& rng) {
    std::uniform_int_distribution<int> colour(0, 230);
    std::uniform_int_distribution<int> px(box.x, box.x + box.width - 1);
    std::uniform_int_distribution<int> py(box.y, box.y + box.height - 1);
    // The lower bound of 8 keeps the range valid for narrow boxes, where width / 6 could fall
    // below 6; a width of 225 gives radii from 6 to 37.
    std::uniform_int_distribution<int> radius(6, std::max(8, box.width / 6));
    cv::rectangle(page, box, cv::Scalar(60, 60, 60), 2);
    for (int i = 0; i < 14; ++i) {
        const cv::Scalar c(colour(rng), colour(rng), colour(rng));
        if (i % 3 == 0)
            cv::circle(page, {px(rng), py(rng)}, radius(rng), c, -1, cv::LINE_AA);
        else if (i % 3 == 1)
            cv::rectangle(page, cv::Rect(cv::Point(px(rng), py(rng)), cv::Point(px(rng), py(rng))),
                          c, -1);
        else
            cv::line(page, {px(rng), py(rng)}, {px(rng), py(rng)}, c, 3, cv::LINE_AA);
    }
}

void DrawPhoto(cv::Mat& page, cv::Rect box, std::mt19937& rng) {
    cv::Mat noise(box.height / 8 + 1, box.width / 8 + 1, CV_8UC3);
    // Takes its values from OpenCV's own generator, not from rng, so the result repeats only
    // because MakePageArt sets that generator's state beforehand.
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat photo;
    cv::resize(noise, photo, box.size(), 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(photo, photo, {0, 0}, 2.0);
    photo.copyTo(page(box));
    (void)rng;
}

}  // namespace

cv::Mat MakePageArt(const std::string& seed, int width, int height) {
    std::mt19937 rng(static_cast<std::uint32_t>(std::hash<std::string>{}(seed)&0xFFFFFFFFu));
    cv::theRNG().state = rng();
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(245, 243, 238));
    const double scale = width / 600.0;
    const int margin = width / 12;
    cv::putText(page, seed.substr(0, 24), {margin, margin + static_cast<int>(20 * scale)},
                cv::FONT_HERSHEY_DUPLEX, 1.1 * scale, cv::Scalar(20, 20, 120), 2, cv::LINE_AA);
    const int top = margin + static_cast<int>(45 * scale);
    const int column = (width - 3 * margin) / 2;
    std::uniform_int_distribution<int> layout(0, 1);
    const bool photo_left = layout(rng) == 0;
    const int figure_height = (height - top - margin) * 2 / 5;
    const cv::Rect left_fig(margin, top, column, figure_height);
    // The right box sits a third of a figure lower, which staggers the columns. At 600 x 848,
    // margin is 50, top 95, column 225 and figure_height 281, so this box starts at (325, 188) and
    // both end above text_top, 494.
    const cv::Rect right_fig(2 * margin + column, top + figure_height / 3, column, figure_height);
    DrawPhoto(page, photo_left ? left_fig : right_fig, rng);
    DrawFigure(page, photo_left ? right_fig : left_fig, rng);
    const int text_top = top + figure_height + figure_height / 3 + margin / 2;
    DrawTextBlock(page, {margin, text_top, column, height - margin - text_top}, scale, rng);
    DrawTextBlock(page, {2 * margin + column, text_top, column, height - margin - text_top}, scale,
                  rng);
    // Fills the gap the stagger leaves in the figure's column: above the right box, or below the
    // left one.
    if (photo_left)
        DrawTextBlock(page, {2 * margin + column, top, column, figure_height / 3}, scale, rng);
    else
        DrawTextBlock(page, {margin, top + figure_height, column, figure_height / 3}, scale, rng);
    return page;
}

}  // namespace lumora::feed
