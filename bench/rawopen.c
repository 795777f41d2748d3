/* The stand-in for the sqlcipher shell in bench_process: opens a keyed file with the C API, reads
 * one row and ends. Linked with SQLCipher alone. The key comes on standard input (never on the
 * command line, where other users could read it).
 * Usage: rawopen <database file> < key */
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    char key[256];
    size_t n = argc == 2 ? fread(key, 1, sizeof key, stdin) : 0;
    sqlite3* db = NULL;
    sqlite3_stmt* st = NULL;
    int ok = n > 0 && sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) == SQLITE_OK &&
             sqlite3_key(db, key, (int)n) == SQLITE_OK &&
             sqlite3_prepare_v2(db, "select * from shop_info limit 1", -1, &st, NULL) == SQLITE_OK &&
             sqlite3_step(st) == SQLITE_ROW;
    memset(key, 0, sizeof key);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok ? 0 : 1;
}
