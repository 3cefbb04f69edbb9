// Our declarations of the video player library's client interface: only the
// types, ids and entry points this program uses. The library is loaded at run
// time (video_library.cpp); nothing here links against it.
#pragma once

#include <cstdint>

extern "C" {

// The player instance; opaque.
struct mpv_handle;
// Structured values; never built or read here.
struct mpv_node;

// How a property value is passed.
enum mpv_format {
    MPV_FORMAT_NONE = 0,
    MPV_FORMAT_STRING = 1,
    MPV_FORMAT_OSD_STRING = 2,
    MPV_FORMAT_FLAG = 3,    // int, 0 or 1
    MPV_FORMAT_INT64 = 4,   // int64_t
    MPV_FORMAT_DOUBLE = 5,  // double
    MPV_FORMAT_NODE = 6,
};

enum mpv_event_id {
    MPV_EVENT_NONE = 0,  // the wait timed out
    MPV_EVENT_SHUTDOWN = 1,
    MPV_EVENT_LOG_MESSAGE = 2,
    MPV_EVENT_GET_PROPERTY_REPLY = 3,
    MPV_EVENT_SET_PROPERTY_REPLY = 4,
    MPV_EVENT_COMMAND_REPLY = 5,
    MPV_EVENT_START_FILE = 6,
    MPV_EVENT_END_FILE = 7,  // data: mpv_event_end_file
    MPV_EVENT_FILE_LOADED = 8,
    MPV_EVENT_PROPERTY_CHANGE = 22,  // data: mpv_event_property
};

enum mpv_end_file_reason {
    MPV_END_FILE_REASON_EOF = 0,
    MPV_END_FILE_REASON_STOP = 2,
    MPV_END_FILE_REASON_QUIT = 3,
    MPV_END_FILE_REASON_ERROR = 4,
    MPV_END_FILE_REASON_REDIRECT = 5,
};

// Valid until the next mpv_wait_event on the same instance.
struct mpv_event {
    mpv_event_id event_id;
    int error;
    uint64_t reply_userdata;
    void* data;
};

struct mpv_event_property {
    const char* name;
    mpv_format format;  // MPV_FORMAT_NONE when the value is unavailable
    void* data;         // points to a value of that format
};

struct mpv_event_end_file {
    int reason;  // mpv_end_file_reason
    int error;
    int64_t playlist_entry_id;
    int64_t playlist_insert_id;
    int playlist_insert_num_entries;
};

// The entry points, in the order they are resolved.
typedef mpv_handle* (*mpv_create_fn)();
typedef int (*mpv_initialize_fn)(mpv_handle*);
typedef void (*mpv_destroy_fn)(mpv_handle*);
typedef void (*mpv_terminate_destroy_fn)(mpv_handle*);
typedef int (*mpv_set_option_fn)(mpv_handle*, const char* name, mpv_format format, void* data);
typedef int (*mpv_set_option_string_fn)(mpv_handle*, const char* name, const char* data);
typedef int (*mpv_command_fn)(mpv_handle*, const char** args);
typedef int (*mpv_command_async_fn)(mpv_handle*, uint64_t replyUserdata, const char** args);
typedef int (*mpv_command_string_fn)(mpv_handle*, const char* args);
typedef int (*mpv_set_property_fn)(mpv_handle*, const char* name, mpv_format format, void* data);
typedef int (*mpv_set_property_string_fn)(mpv_handle*, const char* name, const char* data);
typedef int (*mpv_get_property_fn)(mpv_handle*, const char* name, mpv_format format, void* data);
typedef char* (*mpv_get_property_string_fn)(mpv_handle*, const char* name);
typedef int (*mpv_observe_property_fn)(mpv_handle*, uint64_t replyUserdata, const char* name, mpv_format format);
typedef mpv_event* (*mpv_wait_event_fn)(mpv_handle*, double timeoutSeconds);
typedef void (*mpv_free_fn)(void* data);
typedef void (*mpv_free_node_contents_fn)(mpv_node* node);
typedef const char* (*mpv_error_string_fn)(int error);

}  // extern "C"

// The resolved entry points. Filled by LoadVideoEngineLibrary on the UI
// thread before any instance exists; read-only afterwards.
struct MpvApi {
    mpv_create_fn create;
    mpv_initialize_fn initialize;
    mpv_destroy_fn destroy;
    mpv_terminate_destroy_fn terminate_destroy;
    mpv_set_option_fn set_option;
    mpv_set_option_string_fn set_option_string;
    mpv_command_fn command;
    mpv_command_async_fn command_async;
    mpv_command_string_fn command_string;
    mpv_set_property_fn set_property;
    mpv_set_property_string_fn set_property_string;
    mpv_get_property_fn get_property;
    mpv_get_property_string_fn get_property_string;
    mpv_observe_property_fn observe_property;
    mpv_wait_event_fn wait_event;
    mpv_free_fn free;
    mpv_free_node_contents_fn free_node_contents;
    mpv_error_string_fn error_string;
};
