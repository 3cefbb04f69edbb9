// The common part of the tempo processors that stretch on the mixing
// thread (Speedy and Signalsmith): a played stream of their own whose
// procedure takes samples from an output queue, which the stretcher refills
// from the source while it lasts.
//
// Threads: the stream procedure runs on the engine's mixing thread, every
// other operation on the UI thread. Each one holds `lock` for its whole run,
// so a seek or a parameter change waits for the block being produced; a seek
// takes the played stream's processing lock before it (the order of the
// mixing thread, whose render calls the procedure).
#pragma once

#include <mutex>
#include <vector>

#include "platform/audio/audio_library.h"
#include "playback/tempo/sample_queue.h"
#include "playback/tempo/tempo_processor.h"

class QueuedStretchProcessor : public TempoProcessor {
public:
    QueuedStretchProcessor(const QueuedStretchProcessor&) = delete;
    QueuedStretchProcessor& operator=(const QueuedStretchProcessor&) = delete;

    // Reads the source's format, then lets the stretcher start (StartStream).
    DWORD CreateStream(DWORD source, float sampleRate) override;
    // Also waits (outside the lock) until no call of the freed stream's
    // procedure is running, so the object may be destroyed afterwards.
    void FreeStream() override;
    void SetTempo(float percent) override;
    void SetPitch(float semitones) override;
    void SetRate(float factor) override;
    float GetTempo() override;
    float GetPitch() override;
    float GetRate() override;
    // There is a played stream.
    bool IsActive() override;
    double GetLength() override;
    // The source position of what the stretcher has made: what the source
    // gave, less what the stretcher still holds unstretched.
    double GetPosition() override;
    // Moves the source (Reposition) while the played stream renders nothing,
    // and starts that stream over: nothing it had made from before is played,
    // and after its end it plays again.
    void SetPosition(double seconds) final;
    DWORD GetSource() override;

    // The played stream's procedure (user data: the processor, as a
    // QueuedStretchProcessor*). Mixing thread; public so that tests can pull
    // the stream deterministically.
    static DWORD CALLBACK StreamProc(HSTREAM handle, void* buffer, DWORD length, void* user);

protected:
    // How the procedure tells the engine that the source has ended.
    enum class EndReport {
        WithLastData,   // the call that delivers the last samples carries the flag
        AfterLastData,  // that call is padded with silence, the next one is the flag alone
    };
    enum class Parameter { Tempo, Pitch, Rate };

    explicit QueuedStretchProcessor(EndReport endReport) : endReport(endReport) {}
    // The final classes call FreeStream() in their own destructor, while the
    // stretcher the procedure uses still exists.
    ~QueuedStretchProcessor() override = default;

    // All below: lock held.
    // The source, its channels and the rate are set: readies the stretcher and
    // makes the played stream with OpenOutputStream(). The stream or 0.
    virtual DWORD StartStream() = 0;
    DWORD OpenOutputStream();
    // After the setter has stored the new value.
    virtual void ParameterChanged(Parameter which) = 0;
    // Queues more output; false once the source has ended (after queueing any
    // flushed tail).
    virtual bool FillOutputQueue() = 0;
    // Drops what the stretcher holds for the freed stream.
    virtual void ReleaseStretcher() = 0;
    // Seeks the source and readies the stretcher to go on from there.
    virtual void Reposition(double seconds) = 0;
    // Source frames given to the stretcher that it has made nothing from yet.
    virtual int HeldInputFrames() { return 0; }

    // --- all fields guarded by lock (UI thread and mixing thread) ---
    DWORD source = 0;        // decoding stream; the player owns and frees it
    DWORD outputStream = 0;  // the processor's own played stream
    float sampleRate = 44100.0f;
    int channels = 2;
    float tempo = 0.0f;  // percent
    float pitch = 0.0f;  // semitones
    float rate = 1.0f;
    bool sourceEnded = false;
    std::mutex lock;
    std::vector<float> inputBuffer;  // interleaved frames from the source
    SampleQueue outputQueue;         // interleaved samples for the procedure

private:
    size_t DrainOutputQueue(float* out, size_t wanted);

    const EndReport endReport;
};
