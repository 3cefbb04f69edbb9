// Every tag reader, on a few MB of each of its worst shapes
// (tags_worst_shapes.h), finds what it must: a reader whose time grew with
// the square of the tags would run into the test's time limit here.
#include <gtest/gtest.h>

#include "tags_worst_shapes.h"

TEST(TagsWorstShapes, EveryReaderFindsWhatItMust)
{
    constexpr size_t kBytes = 4u << 20;
    for (const tagshapes::Shape& shape : tagshapes::TagShapes()) {
        SCOPED_TRACE(shape.name);
        std::string expected;
        std::string bytes = shape.make(kBytes, expected);
        ASSERT_GE(bytes.size(), kBytes);
        std::string got = shape.read(bytes);
        EXPECT_EQ(got.substr(0, 200), expected.substr(0, 200));
        EXPECT_EQ(got.size(), expected.size());
    }
}
