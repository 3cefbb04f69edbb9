// Every Windows reader of what files and services hand the program, on a
// few MB of each of its worst shapes (reader_shapes.h), gives what it
// must: a reader whose time grew with the square of its input would run
// into the test's time limit here.
#include <gtest/gtest.h>

#include "reader_shapes.h"
#include "scratch_folder.h"

TEST(ReaderShapes, EveryReaderGivesWhatItMust)
{
    // Enough for a reader of quadratic time to take hours; the file readers
    // look at the disk for every line, which Wine makes slow.
    constexpr size_t kBytes = 2u << 20;
    std::wstring folder = scratch::FreshFolder(L"reader_shapes.scratch");
    for (const shapes::Shape& shape : shapes::ProgramShapes(folder)) {
        SCOPED_TRACE(shape.name);
        std::string expected;
        std::string text = shape.make(kBytes, expected);
        ASSERT_GE(text.size(), kBytes);
        std::string got = shape.read(text);
        EXPECT_EQ(got.substr(0, 200), expected.substr(0, 200));
        EXPECT_EQ(got.size(), expected.size());
    }
    scratch::RemoveTree(folder);
}
