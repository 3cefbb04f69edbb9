#include "playback/resume_positions.h"

#include "foundation/database.h"
#include "foundation/settings.h"
#include "playback/player_streams.h"
#include "playback/tempo/tempo_processor.h"

namespace {

// The active tempo processor of an open stream, or null.
TempoProcessor* ActiveProcessor()
{
    if (gRememberPosMinutes == 0 || gOutputStream == 0)
        return nullptr;
    TempoProcessor* processor = GetTempoProcessor();
    return processor && processor->IsActive() ? processor : nullptr;
}

bool LongEnough(TempoProcessor* processor, double* length)
{
    *length = processor->GetLength();
    return *length >= double(gRememberPosMinutes) * 60.0;
}

}  // namespace

double GetResumePosition(const std::wstring& path)
{
    TempoProcessor* processor = ActiveProcessor();
    double length = 0.0;
    if (!processor || !LongEnough(processor, &length))
        return 0.0;
    double saved = DbGetFilePosition(path);
    return saved > 0.0 && saved < length ? saved : 0.0;
}

void SaveResumePosition(const std::wstring& path)
{
    TempoProcessor* processor = ActiveProcessor();
    double length = 0.0;
    if (processor && LongEnough(processor, &length))
        DbSaveFilePosition(path, processor->GetPosition());
}
