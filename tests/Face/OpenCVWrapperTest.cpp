/*
 * Checks the bitmap resize: exact pixel sizes, bilinear sampling, alpha forced to opaque and null
 * for sizes that are refused.
 */
#include <gtest/gtest.h>

#include "Face/OpenCVWrapper.h"

using graphics::UIImage;
using kavori::OpenCVWrapper;

TEST(OpenCVWrapper, ResizesTheBitmapToExactlyTheSizeAskedFor) {
    // Width shrinks by 10 and height by 1280 / 127, so the aspect ratio is not kept. The mirrored
    // tag is dropped too.
    auto image = UIImage::make(cv::Mat(1280, 720, CV_8UC4, cv::Scalar(10, 20, 30, 255)), 1,
                               graphics::UIImageOrientation::upMirrored);
    auto resized = OpenCVWrapper().processImageWithOpenCV(*image, 72, 127);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->pixelWidth(), 72);
    EXPECT_EQ(resized->pixelHeight(), 127);
    EXPECT_EQ(resized->imageOrientation(), graphics::UIImageOrientation::up);
    EXPECT_EQ(resized->bitmap().at<cv::Vec4b>(50, 50), cv::Vec4b(10, 20, 30, 255));
}

TEST(OpenCVWrapper, BilinearBetweenNeighbours) {
    cv::Mat m(1, 2, CV_8UC1);
    m.at<uchar>(0, 0) = 0;
    m.at<uchar>(0, 1) = 200;
    // Sampling goes by pixel centres: output x reads input (x + 0.5) * 2 / 4 - 0.5, so x = 1 reads
    // 0.25 and gives 50, while x = 0 and x = 3 fall outside and take the edge pixel.
    auto resized = OpenCVWrapper().processImageWithOpenCV(*UIImage::make(m), 4, 1);
    ASSERT_TRUE(resized && resized->isGrey());
    EXPECT_EQ(resized->bitmap().at<uchar>(0, 0), 0);
    EXPECT_EQ(resized->bitmap().at<uchar>(0, 1), 50);
    EXPECT_EQ(resized->bitmap().at<uchar>(0, 2), 150);
    EXPECT_EQ(resized->bitmap().at<uchar>(0, 3), 200);
}

TEST(OpenCVWrapper, AlphaIsIgnoredAndBadSizesRefused) {
    auto translucent = UIImage::make(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 40)));
    auto resized = OpenCVWrapper().processImageWithOpenCV(*translucent, 2, 2);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->bitmap().at<cv::Vec4b>(1, 1), cv::Vec4b(1, 2, 3, 255));
    EXPECT_FALSE(OpenCVWrapper().processImageWithOpenCV(*translucent, 0, 2));
    EXPECT_FALSE(OpenCVWrapper().processImageWithOpenCV(*translucent, 2, -1));
    // The pixel count, 10^10, exceeds a 32-bit int.
    EXPECT_FALSE(OpenCVWrapper().processImageWithOpenCV(*translucent, 100000, 100000));
}
