/* phone_list.c - the engine from C: a data file of names and numbers, an
 * index on the name, the records stored through the index (request 65) and
 * read back in name order (requests 60 and 62).
 *
 * Usage: phone_list DIRECTORY   (the files are made there and removed) */
#include <lairun/engine_call.h>
#include <stdio.h>
#include <string.h>

/* Prints what failed with the engine's text and number for the status, and returns 1 so that main
   can report and leave in one statement. */
static int fail(const char* what, uint16_t status) {
  fprintf(stderr, "phone_list: %s: %s (status %u)\n", what,
          EngineStatusText(status), status);
  return 1;
}

int main(int argc, char** argv) {
  char data[512], index[512];
  /* The comma expression prints the usage and then yields 2, which sets a wrong call apart from
     the 1 of a failed engine call. */
  if (argc != 2) return fprintf(stderr, "usage: phone_list DIRECTORY\n"), 2;
  snprintf(data, sizeof data, "%s/PHONES.DBF", argv[1]);
  snprintf(index, sizeof index, "%s/PHONES.IDX", argv[1]);

  InitPack init = {.func = OP_INIT};
  if (EngineCall(&init)) return fail("start", init.stat);

  FieldDescriptor fields[2] = {{.name = "NAME", .type = 'C', .length = 12},
                               {.name = "PHONE", .type = 'C', .length = 10}};
  CreateDataPack create = {.func = OP_CREATE_DATA,
                           .filename = data,
                           .fieldcount = 2,
                           .fieldlist = fields,
                           .fileid = 3};
  if (EngineCall(&create)) return fail(data, create.stat);
  OpenDataPack open = {
      .func = OP_OPEN_DATA, .filename = data, .mode = OPEN_READ_WRITE};
  if (EngineCall(&open)) return fail(data, open.stat);
  /* Creating and opening the index both take open.handle, so the data file has to be open before
     either. */
  CreateIndexPack ixcreate = {.func = OP_CREATE_INDEX,
                              .filename = index,
                              .keyexpression = "UPPER(NAME)",
                              .datahandle = open.handle,
                              .keyflags = KEY_CHARACTER};
  if (EngineCall(&ixcreate)) return fail(index, ixcreate.stat);
  OpenIndexPack ixopen = {.func = OP_OPEN_INDEX,
                          .filename = index,
                          .mode = OPEN_READ_WRITE,
                          .datahandle = open.handle};
  if (EngineCall(&ixopen)) return fail(index, ixopen.stat);

  static const char* const people[] = {" Mallory     555-0199  ",
                                       " alice       555-0100  ",
                                       " Bob         555-0142  "};
  /* 23 bytes are one leading byte, 12 of NAME and 10 of PHONE. Each text in people is exactly that
     long, and the memcpy below leaves its terminator out. */
  char record[23], key[64];
  AccessPack access = {
      .handle = ixopen.handle, .recbuffer = record, .keybuffer = key};
  for (int i = 0; i < 3; ++i) {
    memcpy(record, people[i], sizeof record);
    access.func = OP_INSERT;
    if (EngineCall(&access)) return fail("insert", access.stat);
  }
  /* The condition makes the call, so the body runs only after a record was read. With UPPER(NAME)
     as key the order is alice, Bob, Mallory, letter case aside. The precisions in the format bound
     the reads, as record has no terminating zero. */
  for (access.func = OP_GET_FIRST; EngineCall(&access) == 0;
       access.func = OP_GET_NEXT)
    printf("%u %.12s%.8s\n", (unsigned)access.recno, record + 1, record + 13);
  /* Any nonzero status ends the loop; only the end of the index is a normal finish. */
  if (access.stat != ERR_END_OF_INDEX) return fail("walk", access.stat);

  PackHeader exit_pack = {.func = OP_EXIT};
  EngineCall(&exit_pack); /* closes both files, writing their headers */
  /* Deletion waits until OP_EXIT has closed the files, and one pack serves for both names. */
  FilePack remove_pack = {.func = OP_FILE_DELETE, .filename = data};
  EngineCall(&remove_pack);
  remove_pack.filename = index;
  EngineCall(&remove_pack);
  return 0;
}
