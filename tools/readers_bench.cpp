// Benchmark: every reader of what feeds, services, files and tags hand the
// program, on each of its worst shapes (the shapes the readers' tests read)
// at 1, 2 and 4 MB. Prints the best of three times (of fewer for slow ones)
// in milliseconds and how much longer 4 MB takes than 1 MB: about 4 for a
// reader whose time grows with its input, 16 for one whose time grows with
// its square. Run from a folder of its own (file readers write their files
// into a scratch folder there).
//
//   readers_bench [name part]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/feeds/worst_shapes.h"
#include "tests/tags/tags_worst_shapes.h"
#include "tests/unit/reader_shapes.h"

namespace {

// The best of three readings, or of fewer when they are slow; whether the
// first gave what it must.
double BestMilliseconds(const std::function<std::string(const std::string&)>& read, const std::string& input,
                        const std::string& expected, bool& right)
{
    double best = 0, total = 0;
    for (int run = 0; run < 3 && total < 3000; ++run) {
        auto start = std::chrono::steady_clock::now();
        std::string got = read(input);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (run == 0)
            right = got == expected;
        best = run == 0 ? ms : std::min(best, ms);
        total += ms;
    }
    return best;
}

template <typename Shapes>
void Measure(const Shapes& shapes, const std::string& filter)
{
    for (const auto& shape : shapes) {
        if (std::string(shape.name).find(filter) == std::string::npos)
            continue;
        double ms[3];
        bool right = true;
        for (int i = 0; i < 3; ++i) {
            std::string expected;
            std::string input = shape.make((size_t{1} << i) << 20, expected);
            bool gave = false;
            ms[i] = BestMilliseconds(shape.read, input, expected, gave);
            right = right && gave;
        }
        std::printf("%-64s %9.1f %9.1f %9.1f %6.1f%s\n", shape.name, ms[0], ms[1], ms[2],
                    ms[0] > 0 ? ms[2] / ms[0] : 0.0, right ? "" : "  WRONG RESULT");
        std::fflush(stdout);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::string filter = argc > 1 ? feeds::WideToUtf8Bytes(argv[1]) : std::string();
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring folder = std::wstring(current) + L"\\readers_bench.scratch";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::printf("%-64s %9s %9s %9s %6s\n", "reader: shape (ms)", "1 MB", "2 MB", "4 MB", "4/1");
    Measure(shapes::FeedShapes(), filter);
    Measure(tagshapes::TagShapes(), filter);
    Measure(shapes::ProgramShapes(folder), filter);
    DeleteFileW((folder + L"\\album\\one.mp3").c_str());
    RemoveDirectoryW((folder + L"\\album").c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
