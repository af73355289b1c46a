/* A small host written in C: proves the C API is usable from C and runs the module end to end.
 * Usage: c_test_host <fixture folder holding scenes/BootstrapScene.json>
 * It sends a button call and a navigation message from the host side, ticks the module, and checks that
 * the event came back and that the log reached its own log. Exit status 0 on success. */
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "companion.h"

struct host_state {
    int events;
    int button_events;
    int log_lines;
    int data_missing;
};

static void on_event(const char* text, void* user) {
    struct host_state* state = (struct host_state*)user;
    state->events++;
    if (strcmp(text, "Here is the Message") == 0) state->button_events++;
    printf("event: %s\n", text);
}

static void on_log(int level, const char* text, void* user) {
    struct host_state* state = (struct host_state*)user;
    state->log_lines++;
    if (level == COMPANION_LOG_INFO && strcmp(text, "Data is missing.") == 0) state->data_missing++;
    fprintf(stderr, "log %d: %s\n", level, text);
}

static int remove_entry(const char* path, const struct stat* info, int flag, struct FTW* ftw) {
    (void)info;
    (void)flag;
    (void)ftw;
    return remove(path);
}

/* Runs in a fresh folder of its own: another run at the same time (or one before) shares nothing. */
static int run(const char* fixtures, const char* folder);

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <fixture folder>\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/companion-c-host-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    const int status = run(argv[1], folder);
    nftw(folder, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}

static int run(const char* fixtures, const char* folder) {
    char settings[4096];
    int written = snprintf(settings, sizeof settings,
                           "{\"readOnlyAssetFolder\": \"%s\", \"dataFolder\": \"%s/data\", "
                           "\"cacheFolder\": \"%s/cache\"}",
                           fixtures, folder, folder);
    if (written < 0 || (size_t)written >= sizeof settings) return 2;

    struct host_state state = {0, 0, 0, 0};
    companion_t* module = companion_create(settings);
    if (!module) {
        fprintf(stderr, "companion_create failed\n");
        return 1;
    }
    companion_set_event_callback(module, on_event, &state);
    companion_set_log_callback(module, on_log, &state);

    /* Sent before the first frame: kept until the objects exist. */
    if (companion_send(module, "ReactBridge", "ButtonPressed", "") != COMPANION_OK) return 1;
    if (companion_send(module, "GameManager", "GetDataFromReact", "{\"message_type\":\"navigation\"}") !=
        COMPANION_OK)
        return 1;
    if (companion_send(NULL, "GameManager", "GetDataFromReact", "{}") != COMPANION_INVALID_ARGUMENT) return 1;
    for (int frame = 0; frame < 10; ++frame) companion_tick_for(module, 1.0 / 60.0);
    companion_destroy(module);

    if (state.button_events != 1 || state.events != 1 || state.data_missing != 1 || state.log_lines < 1) {
        fprintf(stderr, "unexpected: %d events (%d button), %d log lines (%d \"Data is missing.\")\n",
                state.events, state.button_events, state.log_lines, state.data_missing);
        return 1;
    }
    printf("c_test_host: ok\n");
    return 0;
}
