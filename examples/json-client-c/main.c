/*
 * A C program on liblogininfo-json with the built-in emulator: checks the
 * library's version, logs in as the demo account, waits until the
 * favourite list has arrived in the account database, reads it with
 * getTable and compares it with the demo account's, row by row; then logs
 * out. Exits 0 when every check passed, 1 otherwise (each failure is
 * printed on standard error).
 *
 *   json_client_c [state.json]
 *
 * With a file, the emulator starts from that state (statePath) rather than
 * from the built-in demo account. Built with EXPECTED_VERSION, the version
 * the library must report.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "logininfo/json_client.h"

/* Prints the path of the module the library loaded (the one beside it,
 * unless the configuration names another), as the process maps it. */
static void print_module(void) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return;
    char line[4096];
    while (fgets(line, sizeof line, maps)) {
        const char* path = strchr(line, '/');
        const char* name = path ? strrchr(path, '/') : NULL;
        if (name && strcmp(name, "/liblogininfo.so\n") == 0) {
            printf("module: %s", path);
            break;
        }
    }
    fclose(maps);
}

/* Every wait gives up after this many one-second receives. */
#define WAIT_SECONDS 60

/* The favourite list of the demo account, as getTable returns it. */
static const char kFavourites[] =
    "{\"@type\":\"table\",\"indexColumn\":\"dwSid\",\"name\":\"SList\",\"rows\":["
    "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":801,\"dwCollectedType\":0,\"dwLogoIndex\":1,\"dwOwner\":2002,"
    "\"dwPid\":0,\"dwSid\":50001,\"dwType\":1,\"dwUsers\":120,\"strCustLogoUrl\":\"\",\"strName\":\"Lobby\","
    "\"strRemark\":\"\"},"
    "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":803,\"dwCollectedType\":0,\"dwLogoIndex\":3,\"dwOwner\":2003,"
    "\"dwPid\":0,\"dwSid\":50003,\"dwType\":2,\"dwUsers\":15,\"strCustLogoUrl\":\"\","
    "\"strName\":\"Caf\xc3\xa9 Nocturne\",\"strRemark\":\"coffee\"},"
    "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":804,\"dwCollectedType\":1,\"dwLogoIndex\":4,\"dwOwner\":2003,"
    "\"dwPid\":0,\"dwSid\":50004,\"dwType\":1,\"dwUsers\":260,\"strCustLogoUrl\":\"\","
    "\"strName\":\"\xe5\xa4\x9c\xe7\x8c\xab\xe5\xad\x90\xe9\xa2\x91\xe9\x81\x93\",\"strRemark\":\"\"},"
    "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":806,\"dwCollectedType\":2,\"dwLogoIndex\":6,\"dwOwner\":2003,"
    "\"dwPid\":0,\"dwSid\":50006,\"dwType\":1,\"dwUsers\":33,\"strCustLogoUrl\":\"\",\"strName\":\"Retro Games\","
    "\"strRemark\":\"games\"}"
    "],\"table\":\"tblLoginSList\"}";

static int failures = 0;

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "FAILED: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    ++failures;
}

/* Receives objects until one holds every one of the given texts; 1 when
 * it came, 0 (and a failure naming what was waited for) when none came
 * within WAIT_SECONDS of silence. */
static int wait_for(logininfo_json_client* client, const char* what, const char* a, const char* b) {
    for (int quiet = 0; quiet < WAIT_SECONDS;) {
        const char* object = logininfo_json_receive(client, 1.0);
        if (!object) {
            ++quiet;
            continue;
        }
        if (strstr(object, "\"@type\":\"error\"")) fail("an error came", object);
        if (strstr(object, a) && (!b || strstr(object, b))) return 1;
    }
    fail("timed out waiting for", what);
    return 0;
}

int main(int argc, char** argv) {
#ifdef EXPECTED_VERSION
    if (strcmp(logininfo_json_version(), EXPECTED_VERSION) != 0) fail("the version is", logininfo_json_version());
#endif
    char config[4096];
    if (argc > 1) {
        /* The path goes into a JSON string: a quote or a backslash would
         * need escaping, which this example does not do. */
        if (strpbrk(argv[1], "\"\\") || strlen(argv[1]) > 4000) {
            fprintf(stderr, "usage: json_client_c [state.json] (a plain path)\n");
            return 2;
        }
        snprintf(config, sizeof config, "{\"backend\":\"emulator\",\"statePath\":\"%s\"}", argv[1]);
    } else {
        snprintf(config, sizeof config, "{\"backend\":\"emulator\"}");
    }
    logininfo_json_client* client = logininfo_json_create(config);
    if (!client) {
        fail("create", logininfo_json_execute(NULL, "{\"@type\":\"lastError\"}"));
        return 1;
    }
    print_module();

    logininfo_json_send(client, "{\"@type\":\"login\",\"@extra\":\"login\"}");
    if (wait_for(client, "the favourite list (a tableChange of SList)", "\"@type\":\"tableChange\"",
                 "\"name\":\"SList\"")) {
        const char* table = logininfo_json_execute(client, "{\"@type\":\"getTable\",\"table\":\"SList\"}");
        if (strcmp(table, kFavourites) != 0)
            fail("the favourite list is", table);
        else
            printf("favourites: the four rows of the demo account\n");
    }
    logininfo_json_send(client, "{\"@type\":\"logout\",\"@extra\":\"logout\"}");
    wait_for(client, "the reply to logout", "\"@type\":\"ok\"", "\"@extra\":\"logout\"");
    logininfo_json_destroy(client);

    if (failures) return 1;
    printf("ok: logininfo-json %s\n", logininfo_json_version());
    return 0;
}
