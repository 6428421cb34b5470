/*
 * engine_call.h - the engine's whole public interface: the single entry
 * EngineCall, the layout of every pack, the function codes, the status codes
 * and the key flag bits.
 *
 * A caller fills a pack whose first word is a function code and hands its
 * address to EngineCall. The engine writes 0 into the pack's stat before it
 * runs an accepted request and the failure status when the request fails.
 *
 * Layout rules (checked by the static assertions at the end):
 *  - every pack keeps its fields in the documented order with no padding;
 *  - multi-byte numbers are little-endian (this is a little-endian machine);
 *  - pointer fields are native pointers, so the offsets after a pointer are
 *    those of a 4-byte pointer plus the extra pointer width.
 *
 * Caveats:
 *  - The caller owns every pack, name and buffer; they need to live only for
 *    the duration of one request. A key buffer must hold 64 bytes.
 *  - Requests 13 and 23 are one operation: the kind of the handle decides
 *    which report is written, so the pack handed to either must have room
 *    for the longer one (StatPack).
 *  - The engine serves one request at a time; it is not thread-safe.
 *  - Handles are the operating system's file handles. Closing a file by any
 *    other route than the engine's own requests leaves the engine's table
 * stale.
 *
 * Usable from C and C++. Installed as <lairun/engine_call.h>.
 */
#ifndef ENGINE_CORE_ENGINE_CALL_H
#define ENGINE_CORE_ENGINE_CALL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define ENGINE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ENGINE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Marks the library's exported entries; everything else in the shared
 * library stays hidden. */
#if defined(__GNUC__)
#define ENGINE_API __attribute__((visibility("default")))
#else
#define ENGINE_API
#endif

/* The engine's only entry: takes the address of a pack, returns a word. */
ENGINE_API uint16_t EngineCall(void* pack);

/* The meaning of a status of the table below, in a few English words
 * ("the key is already in the unique index" for 201, "success" for 0;
 * "unknown status" for a number the table does not hold). The text is
 * static and never to be freed; the call needs no started engine. */
ENGINE_API const char* EngineStatusText(uint16_t status);

/* Engine version reported by request 0. */
enum { ENGINE_VERSION = 112 };

/* ---- Function codes ---------------------------------------------------- */
enum {
  OP_INIT = 0,
  OP_EXIT = 1,
  OP_AT_EXIT = 2,
  OP_MEMORY = 3,
  OP_BREAK = 4,
  OP_BACKUP_FILE = 5,
  OP_STAT_HANDLE = 6,
  OP_EXT_ERROR = 7,
  OP_SET_OPTIONS = 9,
  OP_CREATE_DATA = 10,
  OP_OPEN_DATA = 11,
  OP_CLOSE_DATA = 12,
  OP_STAT_DATA = 13,
  OP_READ_DATA_HEADER = 14,
  OP_FLUSH_DATA_HEADER = 15,
  OP_COPY_DATA_HEADER = 16,
  OP_ZAP_DATA = 17,
  OP_CREATE_INDEX = 20,
  OP_OPEN_INDEX = 21,
  OP_CLOSE_INDEX = 22,
  OP_STAT_INDEX = 23,
  OP_READ_INDEX_HEADER = 24,
  OP_FLUSH_INDEX_HEADER = 25,
  OP_COPY_INDEX_HEADER = 26,
  OP_ZAP_INDEX = 27,
  OP_GET_DESCRIPTOR = 30,
  OP_GET_RECORD = 31,
  OP_ADD_RECORD = 32,
  OP_UPDATE_RECORD = 33,
  OP_DELETE_RECORD = 34,
  OP_UNDELETE_RECORD = 35,
  OP_PACK_RECORDS = 36,
  OP_FIRST_KEY = 40,
  OP_EQUAL_KEY = 41,
  OP_NEXT_KEY = 42,
  OP_PREV_KEY = 43,
  OP_LAST_KEY = 44,
  OP_STORE_KEY = 45,
  OP_DELETE_KEY = 46,
  OP_BUILD_KEY = 47,
  OP_CURRENT_KEY = 48,
  OP_GET_FIRST = 60,
  OP_GET_EQUAL = 61,
  OP_GET_NEXT = 62,
  OP_GET_PREV = 63,
  OP_GET_LAST = 64,
  OP_INSERT = 65,
  OP_UPDATE = 66,
  OP_REINDEX = 67,
  OP_LOCK = 80,
  OP_UNLOCK = 81,
  OP_LOCK_INDEX = 82,
  OP_UNLOCK_INDEX = 83,
  OP_LOCK_DATA = 84,
  OP_UNLOCK_DATA = 85,
  OP_DRIVE_REMOTE = 86,
  OP_FILE_REMOTE = 87,
  OP_SET_RETRIES = 88,
  OP_FILE_DELETE = 100,
  OP_FILE_RENAME = 101,
  OP_FILE_CREATE = 102,
  OP_FILE_OPEN = 103,
  OP_FILE_SEEK = 104,
  OP_FILE_READ = 105,
  OP_FILE_WRITE = 106,
  OP_FILE_CLOSE = 107,
  OP_FILE_ACCESS = 108,
  OP_FILE_EXPAND = 109,
  OP_FILE_MAKE_DIR = 110,
  OP_COUNT = 111 /* number of entries in the handler table */
};

/* ---- Status codes ------------------------------------------------------ */
/* Operating-system numbers (DOS extended error numbering). */
enum {
  ERR_OK = 0,
  ERR_INVALID_FUNCTION = 1,
  ERR_FILE_NOT_FOUND = 2,
  ERR_PATH_NOT_FOUND = 3,
  ERR_TOO_MANY_OPEN_FILES = 4,
  ERR_ACCESS_DENIED = 5,
  ERR_INVALID_HANDLE = 6,
  ERR_NOT_ENOUGH_MEMORY = 8,
  ERR_INVALID_BLOCK = 9,
  ERR_INVALID_ACCESS = 12,
  ERR_INVALID_DRIVE = 15,
  ERR_NOT_SAME_DEVICE = 17,
  /* 19 to 39: device and medium errors (critical error number + 19). */
  ERR_WRITE_PROTECTED = 19,
  ERR_UNKNOWN_UNIT = 20,
  ERR_DRIVE_NOT_READY = 21,
  ERR_UNKNOWN_COMMAND = 22,
  ERR_DATA_ERROR = 23,
  ERR_BAD_REQUEST_LENGTH = 24,
  ERR_SEEK_ERROR = 25,
  ERR_UNKNOWN_MEDIUM = 26,
  ERR_SECTOR_NOT_FOUND = 27,
  ERR_OUT_OF_PAPER = 28,
  ERR_WRITE_FAULT = 29,
  ERR_READ_FAULT = 30,
  ERR_GENERAL_FAILURE = 31,
  ERR_SHARING_VIOLATION = 32,
  ERR_LOCK_VIOLATION = 33,
  ERR_INVALID_DISK_CHANGE = 34,
  ERR_FCB_UNAVAILABLE = 35,
  ERR_SHARING_BUFFER_OVERFLOW = 36,
  ERR_CODE_PAGE_MISMATCH = 37,
  ERR_END_OF_INPUT = 38,
  ERR_DISK_FULL = 39,
  ERR_FILE_EXISTS = 80
};

/* The engine's own numbers. */
enum {
  ERR_KEY_NOT_FOUND = 200,
  ERR_KEY_EXISTS = 201,
  ERR_END_OF_INDEX = 202,
  ERR_START_OF_INDEX = 203,
  ERR_INDEX_EMPTY = 204,
  ERR_INDEX_FULL = 208,
  ERR_NODE_ZERO = 209,
  ERR_TREE_TOO_DEEP = 210,
  ERR_BAD_FUNCTION = 211,
  ERR_SYSTEM_VERSION = 220,
  ERR_KEY_TOO_LONG = 221,
  ERR_HANDLE_NOT_OPEN = 222,
  ERR_BAD_RECORD_NUMBER = 224,
  ERR_WRONG_FILE_KIND = 228,
  ERR_NOT_STARTED = 233,
  ERR_ALREADY_STARTED = 234,
  ERR_TOO_MANY_INDEXES = 235,
  ERR_NO_RECORD_BUFFER = 236,
  ERR_NO_KEY_BUFFER = 237,
  ERR_KEY_EXPRESSION = 240,
  ERR_NO_SUCH_FIELD = 242,
  ERR_BAD_FIELD_NUMBER = 243,
  ERR_COLLATE_TABLE_ID = 248,
  ERR_COLLATE_TABLE_CALL = 249,
  ERR_COUNTRY_INFO = 250,
  ERR_COLLATE_TABLE_SIZE = 251,
  ERR_BAD_KEY_FLAGS = 252,
  ERR_NEEDS_ENHANCED_MODE = 253,
  ERR_SHORT_READ = 65533,
  ERR_SHORT_WRITE = 65534,
  ERR_EXIT_LIST_FULL = 65535
};

/* ---- Key flags --------------------------------------------------------- */
enum {
  KEY_UNIQUE = 0x0001,
  KEY_CHARACTER = 0x0002,
  KEY_SHORT_INT = 0x0010,
  KEY_LONG_INT = 0x0020,
  KEY_COLLATED = 0x4000,
  KEY_SIGNED = 0x8000
};

/* ---- Open-mode byte ---------------------------------------------------- */
enum {
  OPEN_READ = 0x00,
  OPEN_WRITE = 0x01,
  OPEN_READ_WRITE = 0x02,
  SHARE_COMPAT = 0x00,
  SHARE_DENY_ALL = 0x10,
  SHARE_DENY_WRITE = 0x20,
  SHARE_DENY_READ = 0x30,
  SHARE_DENY_NONE = 0x40,
  OPEN_NO_INHERIT = 0x80
};

/* Seek methods of request 104. */
enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

/* Kinds reported by request 6 and in byte 6 of the state reports. */
enum { KIND_INDEX_FILE = 0, KIND_DATA_FILE = 1, KIND_NO_FILE = 0xFFFF };

#pragma pack(push, 1)

/* The first four bytes of every pack. */
typedef struct PackHeader {
  uint16_t func; /* in: function code */
  uint16_t stat; /* out: status */
} PackHeader;

/* Record, key, combined and lock requests (31-36, 40-48, 60-67, 80-85). */
typedef struct AccessPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;             /* data or index file */
  uint32_t recno;              /* record number, from 1 */
  void* recbuffer;             /* one whole record, tag byte first */
  void* keybuffer;             /* one key; 64 bytes always suffice */
  struct AccessPack* nextpack; /* next pack of a chain, or null */
} AccessPack;

/* Request 0. */
typedef struct InitPack {
  uint16_t func;
  uint16_t stat;
  uint16_t maxfiles;   /* in: nonzero asks for 255 open files */
  uint16_t dosversion; /* out: major in the high byte, minor in the low */
  uint16_t version;    /* out: ENGINE_VERSION */
  uint16_t one;        /* out: always 1 */
  uint16_t (*shutdown)(void); /* out: the shut-down routine of request 1 */
} InitPack;

/* Request 3. */
typedef struct MemoryPack {
  uint16_t func;
  uint16_t stat;
  uint32_t memsize; /* out: largest free block in bytes */
} MemoryPack;

/* Request 4. */
typedef struct BreakPack {
  uint16_t func;
  uint16_t stat;
  uint16_t restore; /* in: 0 switches break handling off, nonzero restores */
} BreakPack;

/* Request 5. */
typedef struct BackupPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;      /* in: open data or index file */
  const char* filename; /* in: name of the new file */
} BackupPack;

/* Request 6. */
typedef struct HandleInfoPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle; /* in */
  uint16_t kind;   /* out: KIND_DATA_FILE, KIND_INDEX_FILE or KIND_NO_FILE */
  const char* filename; /* out: the name held by the engine (only when open) */
} HandleInfoPack;

/* Request 7. */
typedef struct ExtErrorPack {
  uint16_t func;
  uint16_t stat;
  uint16_t errclass; /* out: error class */
  uint16_t action;   /* out: suggested action */
  uint16_t locus;    /* out: locus */
} ExtErrorPack;

/* Request 9. */
typedef struct OptionsPack {
  uint16_t func;
  uint16_t stat;
  uint16_t hook;    /* in: nonzero switches the after-call hook on */
  uint16_t optiona; /* in: new option word A */
  uint16_t optionb; /* in: new option word B; 0 keeps the current value */
} OptionsPack;

/* Requests 100 to 110. */
typedef struct FilePack {
  uint16_t func;
  uint16_t stat;
  const char* filename; /* in: 100, 101, 102, 103, 108, 110 */
  uint16_t handle;      /* in: 104-107, 109; out: 103 */
  uint16_t mode;        /* in: 103, 108 (low byte: open-mode byte) */
  uint16_t count;       /* in: 105, 106; out: 105 */
  uint32_t offset;      /* in: 104 (distance), 109 (bytes to add); out: 104 */
  uint16_t method;      /* in: 104 (low byte: seek method) */
  void* buffer;         /* in: 105, 106 */
  uint16_t attribute;   /* in: 102; not applied */
  const char* newname;  /* in: 101 */
} FilePack;

/* Requests 86 and 87. */
typedef struct RemotePack {
  uint16_t func;
  uint16_t stat;
  uint16_t number; /* in: drive (86, 0 = current) or system file handle (87) */
  uint16_t remote; /* out: 1 on the network, 0 local */
  uint16_t attribute; /* out: device attribute or device information word */
  uint16_t sharing;   /* out: 0xFFFF installed, 0 not, 1 cannot be installed */
} RemotePack;

/* Request 88. */
typedef struct RetriesPack {
  uint16_t func;
  uint16_t stat;
  uint16_t setting; /* in: 0 restores the defaults (3 retries, delay 1) */
  uint16_t delay;   /* in: delay count between retries; 0 is taken as 1 */
  uint16_t retries; /* in: number of retries */
} RetriesPack;

/* One field of a data file, as it lies in the file. */
typedef struct FieldDescriptor {
  uint8_t name[11];      /* NUL-padded, upper case; 10 significant bytes */
  uint8_t type;          /* type letter, upper case */
  uint8_t reserved1[4];  /* stored as supplied */
  uint8_t length;        /* field length in bytes */
  uint8_t decimals;      /* decimal count, never interpreted */
  uint8_t reserved2[14]; /* stored as supplied */
} FieldDescriptor;

/* Request 10. */
typedef struct CreateDataPack {
  uint16_t func;
  uint16_t stat;
  const char* filename;             /* in */
  uint16_t fieldcount;              /* in: 1 to 255 */
  const FieldDescriptor* fieldlist; /* in: fieldcount descriptors */
  uint16_t fileid; /* in: low byte is the identification byte */
} CreateDataPack;

/* Request 11 (and, with datahandle, request 21: OpenIndexPack). */
typedef struct OpenDataPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;      /* out: the new handle; 65535 on failure */
  const char* filename; /* in */
  uint16_t mode;        /* in: low byte is the open-mode byte */
} OpenDataPack;

/* Requests 12, 14, 15, 17, 22, 24, 25, 27. */
typedef struct HandlePack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle; /* in */
} HandlePack;

/* Request 13 on a data file. */
typedef struct StatDataPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;     /* in */
  uint8_t kind;        /* out: KIND_DATA_FILE */
  uint8_t dirty;       /* out: 1 when the header has unwritten changes */
  uint32_t reccount;   /* out */
  uint16_t reclength;  /* out */
  uint16_t fieldcount; /* out */
  uint8_t zero;        /* out: always 0 */
  uint8_t year;        /* out: year of last update minus 1900 */
  uint8_t month;       /* out */
  uint8_t day;         /* out */
  uint16_t
      stateid; /* out: identifies the handle's state; not to be interpreted */
} StatDataPack;

/* Request 23 on an index file. */
typedef struct StatIndexPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;      /* in */
  uint8_t kind;         /* out: KIND_INDEX_FILE */
  uint8_t changed;      /* out: header changed flag */
  uint32_t keycount;    /* out */
  uint16_t keylength;   /* out */
  uint16_t datahandle;  /* out */
  uint32_t recno;       /* out: current record number */
  uint16_t stateid;     /* out */
  uint16_t codepage;    /* out */
  uint16_t countrycode; /* out */
  uint16_t collatesize; /* out: 0 or 256 */
  uint16_t keyflags;    /* out: as stored */
} StatIndexPack;

/* Requests 13 and 23: room for whichever report the handle's kind selects. */
typedef union StatPack {
  PackHeader header;
  StatDataPack data;
  StatIndexPack index;
} StatPack;

/* Request 16. */
typedef struct CopyDataPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;      /* in: an open data file */
  const char* filename; /* in: the file to create */
} CopyDataPack;

/* Request 30. */
typedef struct DescriptorPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;            /* in */
  uint16_t fieldno;           /* in: from 1, or 0 to look up by name */
  FieldDescriptor descriptor; /* in/out */
} DescriptorPack;

/* Request 20. */
typedef struct CreateIndexPack {
  uint16_t func;
  uint16_t stat;
  const char* filename;      /* in */
  const char* keyexpression; /* in */
  uint16_t datahandle;       /* in: open data file */
  uint16_t keyflags;         /* in */
  uint16_t codepage;    /* in: 0, 0xFFFF for the current one, or a code page */
  uint16_t countrycode; /* in: 0, 0xFFFF for the current one, or a country */
  const uint8_t* collatetable; /* in: 256 bytes, or null */
} CreateIndexPack;

/* Request 21. */
typedef struct OpenIndexPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;      /* out: the new handle; 0xFFFF on failure */
  const char* filename; /* in */
  uint16_t mode;        /* in: low byte is the open-mode byte */
  uint16_t datahandle;  /* in: the open data file the index belongs to */
} OpenIndexPack;

/* Request 26. */
typedef struct CopyIndexPack {
  uint16_t func;
  uint16_t stat;
  uint16_t handle;      /* in: an open index file */
  const char* filename; /* in: the file to create */
} CopyIndexPack;

#pragma pack(pop)

/* Offsets: those of the 4-byte-pointer layout, moved by the wider pointers. */
#define ENGINE_PTR_EXTRA (sizeof(void*) - 4)
#define ENGINE_CHECK_OFFSET(type, field, off32, ptrs_before)             \
  ENGINE_STATIC_ASSERT(                                                  \
      offsetof(type, field) == (off32) + (ptrs_before)*ENGINE_PTR_EXTRA, \
      #type "." #field " offset")

ENGINE_CHECK_OFFSET(PackHeader, func, 0, 0);
ENGINE_CHECK_OFFSET(PackHeader, stat, 2, 0);
ENGINE_CHECK_OFFSET(AccessPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(AccessPack, recno, 6, 0);
ENGINE_CHECK_OFFSET(AccessPack, recbuffer, 10, 0);
ENGINE_CHECK_OFFSET(AccessPack, keybuffer, 14, 1);
ENGINE_CHECK_OFFSET(AccessPack, nextpack, 18, 2);
ENGINE_STATIC_ASSERT(sizeof(AccessPack) == 22 + 3 * ENGINE_PTR_EXTRA,
                     "AccessPack size");
ENGINE_CHECK_OFFSET(InitPack, maxfiles, 4, 0);
ENGINE_CHECK_OFFSET(InitPack, dosversion, 6, 0);
ENGINE_CHECK_OFFSET(InitPack, version, 8, 0);
ENGINE_CHECK_OFFSET(InitPack, one, 10, 0);
ENGINE_CHECK_OFFSET(InitPack, shutdown, 12, 0);
ENGINE_CHECK_OFFSET(MemoryPack, memsize, 4, 0);
ENGINE_CHECK_OFFSET(BreakPack, restore, 4, 0);
ENGINE_CHECK_OFFSET(BackupPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(BackupPack, filename, 6, 0);
ENGINE_CHECK_OFFSET(HandleInfoPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(HandleInfoPack, kind, 6, 0);
ENGINE_CHECK_OFFSET(HandleInfoPack, filename, 8, 0);
ENGINE_CHECK_OFFSET(ExtErrorPack, errclass, 4, 0);
ENGINE_CHECK_OFFSET(ExtErrorPack, action, 6, 0);
ENGINE_CHECK_OFFSET(ExtErrorPack, locus, 8, 0);
ENGINE_CHECK_OFFSET(OptionsPack, hook, 4, 0);
ENGINE_CHECK_OFFSET(OptionsPack, optiona, 6, 0);
ENGINE_CHECK_OFFSET(OptionsPack, optionb, 8, 0);
ENGINE_CHECK_OFFSET(FilePack, filename, 4, 0);
ENGINE_CHECK_OFFSET(FilePack, handle, 8, 1);
ENGINE_CHECK_OFFSET(FilePack, mode, 10, 1);
ENGINE_CHECK_OFFSET(FilePack, count, 12, 1);
ENGINE_CHECK_OFFSET(FilePack, offset, 14, 1);
ENGINE_CHECK_OFFSET(FilePack, method, 18, 1);
ENGINE_CHECK_OFFSET(FilePack, buffer, 20, 1);
ENGINE_CHECK_OFFSET(FilePack, attribute, 24, 2);
ENGINE_CHECK_OFFSET(FilePack, newname, 26, 2);
ENGINE_STATIC_ASSERT(sizeof(FilePack) == 30 + 3 * ENGINE_PTR_EXTRA,
                     "FilePack size");
ENGINE_CHECK_OFFSET(RemotePack, number, 4, 0);
ENGINE_CHECK_OFFSET(RemotePack, remote, 6, 0);
ENGINE_CHECK_OFFSET(RemotePack, attribute, 8, 0);
ENGINE_CHECK_OFFSET(RemotePack, sharing, 10, 0);
ENGINE_CHECK_OFFSET(RetriesPack, setting, 4, 0);
ENGINE_CHECK_OFFSET(RetriesPack, delay, 6, 0);
ENGINE_CHECK_OFFSET(RetriesPack, retries, 8, 0);
ENGINE_STATIC_ASSERT(sizeof(FieldDescriptor) == 32, "FieldDescriptor size");
ENGINE_CHECK_OFFSET(FieldDescriptor, type, 11, 0);
ENGINE_CHECK_OFFSET(FieldDescriptor, length, 16, 0);
ENGINE_CHECK_OFFSET(FieldDescriptor, decimals, 17, 0);
ENGINE_CHECK_OFFSET(CreateDataPack, filename, 4, 0);
ENGINE_CHECK_OFFSET(CreateDataPack, fieldcount, 8, 1);
ENGINE_CHECK_OFFSET(CreateDataPack, fieldlist, 10, 1);
ENGINE_CHECK_OFFSET(CreateDataPack, fileid, 14, 2);
ENGINE_CHECK_OFFSET(OpenDataPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(OpenDataPack, filename, 6, 0);
ENGINE_CHECK_OFFSET(OpenDataPack, mode, 10, 1);
ENGINE_CHECK_OFFSET(HandlePack, handle, 4, 0);
ENGINE_CHECK_OFFSET(StatDataPack, kind, 6, 0);
ENGINE_CHECK_OFFSET(StatDataPack, dirty, 7, 0);
ENGINE_CHECK_OFFSET(StatDataPack, reccount, 8, 0);
ENGINE_CHECK_OFFSET(StatDataPack, reclength, 12, 0);
ENGINE_CHECK_OFFSET(StatDataPack, fieldcount, 14, 0);
ENGINE_CHECK_OFFSET(StatDataPack, zero, 16, 0);
ENGINE_CHECK_OFFSET(StatDataPack, year, 17, 0);
ENGINE_CHECK_OFFSET(StatDataPack, month, 18, 0);
ENGINE_CHECK_OFFSET(StatDataPack, day, 19, 0);
ENGINE_CHECK_OFFSET(StatDataPack, stateid, 20, 0);
ENGINE_STATIC_ASSERT(sizeof(StatDataPack) == 22, "StatDataPack size");
ENGINE_CHECK_OFFSET(StatIndexPack, kind, 6, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, changed, 7, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, keycount, 8, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, keylength, 12, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, datahandle, 14, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, recno, 16, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, stateid, 20, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, codepage, 22, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, countrycode, 24, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, collatesize, 26, 0);
ENGINE_CHECK_OFFSET(StatIndexPack, keyflags, 28, 0);
ENGINE_STATIC_ASSERT(sizeof(StatIndexPack) == 30, "StatIndexPack size");
ENGINE_CHECK_OFFSET(CopyDataPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(CopyDataPack, filename, 6, 0);
ENGINE_CHECK_OFFSET(DescriptorPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(DescriptorPack, fieldno, 6, 0);
ENGINE_CHECK_OFFSET(DescriptorPack, descriptor, 8, 0);
ENGINE_CHECK_OFFSET(CreateIndexPack, filename, 4, 0);
ENGINE_CHECK_OFFSET(CreateIndexPack, keyexpression, 8, 1);
ENGINE_CHECK_OFFSET(CreateIndexPack, datahandle, 12, 2);
ENGINE_CHECK_OFFSET(CreateIndexPack, keyflags, 14, 2);
ENGINE_CHECK_OFFSET(CreateIndexPack, codepage, 16, 2);
ENGINE_CHECK_OFFSET(CreateIndexPack, countrycode, 18, 2);
ENGINE_CHECK_OFFSET(CreateIndexPack, collatetable, 20, 2);
ENGINE_CHECK_OFFSET(OpenIndexPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(OpenIndexPack, filename, 6, 0);
ENGINE_CHECK_OFFSET(OpenIndexPack, mode, 10, 1);
ENGINE_CHECK_OFFSET(OpenIndexPack, datahandle, 12, 1);
ENGINE_CHECK_OFFSET(CopyIndexPack, handle, 4, 0);
ENGINE_CHECK_OFFSET(CopyIndexPack, filename, 6, 0);

#undef ENGINE_CHECK_OFFSET
#undef ENGINE_PTR_EXTRA

#ifdef __cplusplus
}
#endif

#endif /* ENGINE_CORE_ENGINE_CALL_H */
