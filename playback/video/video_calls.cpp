/*
 * Each function makes one call on gMpvHandle after checking it exists, turning plain C++ values
 * into the formats the library's entry points expect.
 */
#include "playback/video/video_calls.h"

#include <vector>

#include "playback/video/video_engine.h"

int SendVideoCommand(std::initializer_list<const char*> arguments)
{
    if (!gMpvHandle)
        return -1;
    std::vector<const char*> list(arguments);
    // The library reads the argument array up to a null entry, so the terminator goes after the
    // caller's words.
    list.push_back(nullptr);
    return gMpvApi.command(gMpvHandle, list.data());
}

void SetVideoFlag(const char* name, bool value)
{
    if (!gMpvHandle)
        return;
    int flag = value ? 1 : 0;
    // The flag format takes an int holding 0 or 1 rather than a bool, so the value is widened
    // first.
    gMpvApi.set_property(gMpvHandle, name, MPV_FORMAT_FLAG, &flag);
}

void SetVideoDouble(const char* name, double value)
{
    if (gMpvHandle)
        gMpvApi.set_property(gMpvHandle, name, MPV_FORMAT_DOUBLE, &value);
}

void SetVideoText(const char* name, const char* value)
{
    if (gMpvHandle)
        gMpvApi.set_property_string(gMpvHandle, name, value);
}

bool ReadVideoText(const char* name, std::string* value)
{
    if (!gMpvHandle)
        return false;
    char* text = gMpvApi.get_property_string(gMpvHandle, name);
    if (!text)
        return false;
    *value = text;
    // The library owns the returned text, so it is copied into the string first and then freed.
    gMpvApi.free(text);
    return true;
}

bool ReadVideoInt64(const char* name, int64_t* value)
{
    if (!gMpvHandle)
        return false;
    int64_t number = 0;
    if (gMpvApi.get_property(gMpvHandle, name, MPV_FORMAT_INT64, &number) < 0)
        return false;
    *value = number;
    return true;
}
