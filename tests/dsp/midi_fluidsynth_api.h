// The few fluidsynth entry points the comparison test and benchmark call
// (Debian's libfluidsynth). Declared here so no outside header is copied.
#pragma once

#include <cstddef>

extern "C" {
// Left incomplete: the three handles are only ever held and passed as pointers, so their layout is
// never needed here.
struct fluid_settings_handle;
struct fluid_synth_handle;
struct fluid_player_handle;
// The test builds settings, then a synth from them, then a player on that synth, and deletes them
// in reverse order.
fluid_settings_handle* new_fluid_settings(void);
void delete_fluid_settings(fluid_settings_handle* settings);
int fluid_settings_setnum(fluid_settings_handle* settings, const char* name, double value);
int fluid_settings_setint(fluid_settings_handle* settings, const char* name, int value);
int fluid_settings_setstr(fluid_settings_handle* settings, const char* name, const char* value);
fluid_synth_handle* new_fluid_synth(fluid_settings_handle* settings);
void delete_fluid_synth(fluid_synth_handle* synth);
int fluid_synth_sfload(fluid_synth_handle* synth, const char* filename, int resetPresets);
// Offsets and increments count floats: the test passes one buffer with offsets 2i and 2i+1 and
// increment 2, so left and right land interleaved.
int fluid_synth_write_float(fluid_synth_handle* synth, int len, void* lout, int loff, int lincr, void* rout, int roff,
                            int rincr);
fluid_player_handle* new_fluid_player(fluid_synth_handle* synth);
void delete_fluid_player(fluid_player_handle* player);
int fluid_player_add_mem(fluid_player_handle* player, const void* buffer, size_t len);
int fluid_player_play(fluid_player_handle* player);
int fluid_player_get_status(fluid_player_handle* player);
}
