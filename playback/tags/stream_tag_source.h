// The tag blocks of an engine stream, for the portable tag readers.
// Any thread, as long as the stream is not freed meanwhile.
#pragma once

#include <windows.h>

#include "platform/tags/tag_source.h"

class StreamTagSource final : public tags::TagSource {
public:
    explicit StreamTagSource(DWORD stream) : stream_(stream) {}
    std::optional<std::string_view> Block(tags::TagBlockType type) const override;

private:
    DWORD stream_;
};
