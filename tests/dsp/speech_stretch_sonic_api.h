// The few libsonic entry points the comparison test and benchmark call
// (Debian's libsonic). Declared here so no outside header is copied.
#pragma once

extern "C" {
struct sonicStreamStruct;
typedef sonicStreamStruct* sonicStream;
sonicStream sonicCreateStream(int sampleRate, int numChannels);
void sonicDestroyStream(sonicStream stream);
void sonicSetSpeed(sonicStream stream, float speed);
void sonicSetPitch(sonicStream stream, float pitch);
int sonicWriteFloatToStream(sonicStream stream, const float* samples, int numSamples);
int sonicFlushStream(sonicStream stream);
int sonicReadFloatFromStream(sonicStream stream, float* samples, int maxSamples);
}
