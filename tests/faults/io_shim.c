/* A preload library that sits between the programs and the C library's file
   calls: it makes chosen calls on chosen files fail, and it counts what the
   programs read.  The fault tests and the benchmarks load it with LD_PRELOAD;
   the programs themselves know nothing of it.

   IO_SHIM_FAULT  faults, separated by ',': OP:NAME[:N[+]]
                  OP    open, read, write, flush, close, rename, delete, sync,
                        short (a read of the descriptor, at an offset or
                        not, delivers at most 100 bytes, less than a label
                        record: no failure, but what a busy system may do)
                  NAME  the file's name without its directory, letter case
                        ignored ("YAPPLBL.SYS"), or "*" for every file; a
                        directory opened to be synced goes by its own name
                  N     the Nth such call on such files fails (from 1); "N+"
                        makes that call and every later one fail; no N is 1+
   IO_SHIM_LOG    a file that gets one line per injected failure
                  ("fired OP NAME") and, at exit, one line per file read
                  ("reads NAME CALLS BYTES REWINDS")

   A failing read or write returns the C library's failure value, sets
   errno to EIO and the stream's error indicator, as a failing device does.
   A failing flush or close first drops the output still in the stream's
   buffer: that is what a full disk does to it.  Calls the library makes
   internally (the dynamic loader, stdio's own buffering) never pass here,
   so only what the program asks for is counted or failed. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { OP_OPEN, OP_READ, OP_WRITE, OP_FLUSH, OP_CLOSE, OP_RENAME, OP_DELETE, OP_SYNC, OP_SHORT, OP_COUNT };
static const char* const op_names[OP_COUNT] = {"open",   "read",   "write", "flush", "close",
                                               "rename", "delete", "sync",  "short"};

#define MAX_FAULTS 8
#define NAME_SIZE 64
struct Fault {
  int op;
  char name[NAME_SIZE];
  long nth;     /* from 1 */
  int onwards;  /* the nth and every later call */
  long seen;
};
static struct Fault faults[MAX_FAULTS];
/* Readers of several threads count and fail under one lock. */
static pthread_mutex_t shim_lock = PTHREAD_MUTEX_INITIALIZER;
static int fault_count;
static int configured;

/* Open streams and descriptors and the names they were opened by. */
#define MAX_OPEN 64
struct Tracked {
  const void* stream; /* FILE*, or NULL for a descriptor entry */
  int fd;
  char name[NAME_SIZE];
};
static struct Tracked tracked[MAX_OPEN];

/* Read counters per name, written out at exit. */
#define MAX_COUNTERS 32
struct Counter {
  char name[NAME_SIZE];
  long calls, rewinds;
  long long bytes;
};
static struct Counter counters[MAX_COUNTERS];

/* The next definition of a function, the C library's.  The pointer is
   filled through its bytes, the form POSIX gives for dlsym's result. */
#define REAL(type, fn, ...)                      \
  static type (*real_##fn)(__VA_ARGS__);         \
  if (!real_##fn) {                              \
    void* found = dlsym(RTLD_NEXT, #fn);         \
    memcpy(&real_##fn, &found, sizeof found);    \
  }

static void base_name(const char* path, char* out) {
  const char* slash = path ? strrchr(path, '/') : NULL;
  snprintf(out, NAME_SIZE, "%s", slash ? slash + 1 : (path ? path : ""));
}

static void configure(void) {
  if (configured) return;
  configured = 1;
  const char* spec = getenv("IO_SHIM_FAULT");
  if (!spec) return;
  char copy[512];
  snprintf(copy, sizeof copy, "%s", spec);
  char* save = NULL;
  for (char* item = strtok_r(copy, ",", &save); item && fault_count < MAX_FAULTS; item = strtok_r(NULL, ",", &save)) {
    char* name = strchr(item, ':');
    if (!name) continue;
    *name++ = '\0';
    char* nth = strchr(name, ':');
    if (nth) *nth++ = '\0';
    struct Fault* f = &faults[fault_count];
    f->op = -1;
    for (int op = 0; op < OP_COUNT; ++op)
      if (strcmp(item, op_names[op]) == 0) f->op = op;
    if (f->op < 0) continue;
    snprintf(f->name, NAME_SIZE, "%s", name);
    f->nth = 1;
    f->onwards = 1;
    if (nth && *nth) {
      char* end = NULL;
      f->nth = strtol(nth, &end, 10);
      f->onwards = end && *end == '+';
    }
    ++fault_count;
  }
}

static void log_line(const char* text) {
  const char* path = getenv("IO_SHIM_LOG");
  if (!path || !*path) return;
  REAL(int, open, const char*, int, ...);
  REAL(ssize_t, write, int, const void*, size_t);
  REAL(int, close, int);
  int fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  ssize_t ignored = real_write(fd, text, strlen(text));
  (void)ignored;
  real_close(fd);
}

/* True when this call must fail. */
static int should_fail(int op, const char* name) {
  pthread_mutex_lock(&shim_lock);
  configure();
  int fail = 0;
  for (int i = 0; i < fault_count; ++i) {
    struct Fault* f = &faults[i];
    if (f->op != op || (strcmp(f->name, "*") != 0 && strcasecmp(f->name, name) != 0)) continue;
    long n = ++f->seen;
    if (n == f->nth || (f->onwards && n > f->nth)) fail = 1;
  }
  pthread_mutex_unlock(&shim_lock);
  if (fail) {
    char line[160];
    snprintf(line, sizeof line, "fired %s %.63s\n", op_names[op], name);
    log_line(line);
    errno = EIO;
  }
  return fail;
}

static void track(const void* stream, int fd, const char* path) {
  /* A descriptor number handed out again was closed where the shim does not
     see it (closedir): its old name no longer applies. */
  for (int i = 0; i < MAX_OPEN; ++i)
    if (tracked[i].name[0] && !stream && !tracked[i].stream && tracked[i].fd == fd) tracked[i].name[0] = '\0';
  for (int i = 0; i < MAX_OPEN; ++i)
    if (!tracked[i].name[0]) {
      tracked[i].stream = stream;
      tracked[i].fd = fd;
      base_name(path, tracked[i].name);
      return;
    }
}

static struct Tracked* find_stream(const void* stream) {
  for (int i = 0; i < MAX_OPEN; ++i)
    if (tracked[i].name[0] && tracked[i].stream && tracked[i].stream == stream) return &tracked[i];
  return NULL;
}

static struct Tracked* find_fd(int fd) {
  for (int i = 0; i < MAX_OPEN; ++i)
    if (tracked[i].name[0] && !tracked[i].stream && tracked[i].fd == fd) return &tracked[i];
  return NULL;
}

static const char* stream_name(FILE* stream) {
  if (stream == stdout) return "stdout";
  if (stream == stdin) return "stdin";
  if (stream == stderr) return "stderr";
  struct Tracked* t = find_stream(stream);
  return t ? t->name : "";
}

static struct Counter* counter(const char* name) {
  if (!*name) return NULL;
  for (int i = 0; i < MAX_COUNTERS; ++i) {
    if (!counters[i].name[0]) snprintf(counters[i].name, NAME_SIZE, "%s", name);
    if (strcmp(counters[i].name, name) == 0) return &counters[i];
  }
  return NULL;
}

static void count_read(const char* name, long long bytes) {
  pthread_mutex_lock(&shim_lock);
  struct Counter* c = counter(name);
  if (c) {
    ++c->calls;
    if (bytes > 0) c->bytes += bytes;
  }
  pthread_mutex_unlock(&shim_lock);
}

static void count_rewind(FILE* stream) {
  pthread_mutex_lock(&shim_lock);
  struct Counter* c = counter(stream_name(stream));
  if (c) ++c->rewinds;
  pthread_mutex_unlock(&shim_lock);
}

__attribute__((destructor)) static void write_counters(void) {
  for (int i = 0; i < MAX_COUNTERS && counters[i].name[0]; ++i) {
    char line[200];
    snprintf(line, sizeof line, "reads %.63s %ld %lld %ld\n", counters[i].name, counters[i].calls, counters[i].bytes,
             counters[i].rewinds);
    log_line(line);
  }
}

static void set_error(FILE* stream) { stream->_flags |= _IO_ERR_SEEN; }

/* ---- streams ---- */

static FILE* open_stream(FILE* (*real)(const char*, const char*), const char* path, const char* mode) {
  char name[NAME_SIZE];
  base_name(path, name);
  if (should_fail(OP_OPEN, name)) return NULL;
  FILE* f = real(path, mode);
  if (f) track(f, -1, path);
  return f;
}

FILE* fopen(const char* path, const char* mode) {
  REAL(FILE*, fopen, const char*, const char*);
  return open_stream(real_fopen, path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  REAL(FILE*, fopen64, const char*, const char*);
  return open_stream(real_fopen64, path, mode);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  REAL(size_t, fread, void*, size_t, size_t, FILE*);
  const char* name = stream_name(stream);
  if (should_fail(OP_READ, name)) {
    count_read(name, 0);
    set_error(stream);
    return 0;
  }
  size_t n = real_fread(buffer, size, count, stream);
  count_read(name, (long long)(n * size));
  return n;
}

static int read_char(int (*real)(FILE*), FILE* stream) {
  const char* name = stream_name(stream);
  if (should_fail(OP_READ, name)) {
    set_error(stream);
    return EOF;
  }
  int c = real(stream);
  count_read(name, c == EOF ? 0 : 1);
  return c;
}

int getc(FILE* stream) {
  REAL(int, getc, FILE*);
  return read_char(real_getc, stream);
}

int fgetc(FILE* stream) {
  REAL(int, fgetc, FILE*);
  return read_char(real_fgetc, stream);
}

int _IO_getc(FILE* stream) {
  REAL(int, _IO_getc, FILE*);
  return read_char(real__IO_getc, stream);
}

char* fgets(char* buffer, int size, FILE* stream) {
  REAL(char*, fgets, char*, int, FILE*);
  const char* name = stream_name(stream);
  if (should_fail(OP_READ, name)) {
    set_error(stream);
    return NULL;
  }
  char* r = real_fgets(buffer, size, stream);
  count_read(name, r ? (long long)strlen(r) : 0);
  return r;
}

ssize_t getdelim(char** line, size_t* size, int delimiter, FILE* stream) {
  REAL(ssize_t, getdelim, char**, size_t*, int, FILE*);
  const char* name = stream_name(stream);
  if (should_fail(OP_READ, name)) {
    set_error(stream);
    return -1;
  }
  ssize_t n = real_getdelim(line, size, delimiter, stream);
  count_read(name, n);
  return n;
}

ssize_t getline(char** line, size_t* size, FILE* stream) { return getdelim(line, size, '\n', stream); }

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  REAL(size_t, fwrite, const void*, size_t, size_t, FILE*);
  if (should_fail(OP_WRITE, stream_name(stream))) {
    set_error(stream);
    return 0;
  }
  return real_fwrite(buffer, size, count, stream);
}

int fputs(const char* text, FILE* stream) {
  REAL(int, fputs, const char*, FILE*);
  if (should_fail(OP_WRITE, stream_name(stream))) {
    set_error(stream);
    return EOF;
  }
  return real_fputs(text, stream);
}

static int write_char(int (*real)(int, FILE*), int c, FILE* stream) {
  if (should_fail(OP_WRITE, stream_name(stream))) {
    set_error(stream);
    return EOF;
  }
  return real(c, stream);
}

int fputc(int c, FILE* stream) {
  REAL(int, fputc, int, FILE*);
  return write_char(real_fputc, c, stream);
}

int putc(int c, FILE* stream) {
  REAL(int, putc, int, FILE*);
  return write_char(real_putc, c, stream);
}

int _IO_putc(int c, FILE* stream) {
  REAL(int, _IO_putc, int, FILE*);
  return write_char(real__IO_putc, c, stream);
}

int vfprintf(FILE* stream, const char* format, va_list args) {
  REAL(int, vfprintf, FILE*, const char*, va_list);
  if (should_fail(OP_WRITE, stream_name(stream))) {
    set_error(stream);
    return -1;
  }
  return real_vfprintf(stream, format, args);
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stream, format, args);
  va_end(args);
  return n;
}

int fflush(FILE* stream) {
  REAL(int, fflush, FILE*);
  if (stream && should_fail(OP_FLUSH, stream_name(stream))) {
    __fpurge(stream);
    set_error(stream);
    return EOF;
  }
  return real_fflush(stream);
}

int fclose(FILE* stream) {
  REAL(int, fclose, FILE*);
  struct Tracked* t = find_stream(stream);
  int fail = should_fail(OP_CLOSE, stream_name(stream));
  if (t) t->name[0] = '\0';
  if (fail) {
    __fpurge(stream);
    real_fclose(stream);
    errno = ENOSPC;
    return EOF;
  }
  return real_fclose(stream);
}

void rewind(FILE* stream) {
  REAL(void, rewind, FILE*);
  count_rewind(stream);
  real_rewind(stream);
}

int fseek(FILE* stream, long offset, int whence) {
  REAL(int, fseek, FILE*, long, int);
  if (whence == SEEK_SET && offset == 0) count_rewind(stream);
  return real_fseek(stream, offset, whence);
}

int fseeko(FILE* stream, off_t offset, int whence) {
  REAL(int, fseeko, FILE*, off_t, int);
  if (whence == SEEK_SET && offset == 0) count_rewind(stream);
  return real_fseeko(stream, offset, whence);
}

/* ---- descriptors (a copy or a flush done with system calls, reads and
   writes at an offset, a copy in the kernel) ---- */

static int open_fails(const char* path) {
  char name[NAME_SIZE];
  base_name(path, name);
  return should_fail(OP_OPEN, name);
}

int open(const char* path, int flags, ...) {
  REAL(int, open, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (open_fails(path)) return -1;
  int fd = real_open(path, flags, mode);
  if (fd >= 0) track(NULL, fd, path);
  return fd;
}

int open64(const char* path, int flags, ...) {
  REAL(int, open64, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (open_fails(path)) return -1;
  int fd = real_open64(path, flags, mode);
  if (fd >= 0) track(NULL, fd, path);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  REAL(int, openat, int, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (open_fails(path)) return -1;
  int fd = real_openat(dir, path, flags, mode);
  if (fd >= 0) track(NULL, fd, path);
  return fd;
}

/* The size a read of the file asks the system for: at most 100 bytes when
   a short read is due.  The read itself succeeds, so errno stays as it
   was. */
#define SHORT_READ 100
static size_t read_size(const char* name, size_t size) {
  int saved = errno;
  if (should_fail(OP_SHORT, name) && size > SHORT_READ) size = SHORT_READ;
  errno = saved;
  return size;
}

ssize_t read(int fd, void* buffer, size_t size) {
  REAL(ssize_t, read, int, void*, size_t);
  struct Tracked* t = find_fd(fd);
  if (!t) return real_read(fd, buffer, size);
  if (should_fail(OP_READ, t->name)) return -1;
  size = read_size(t->name, size);
  ssize_t n = real_read(fd, buffer, size);
  count_read(t->name, n);
  return n;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  REAL(ssize_t, write, int, const void*, size_t);
  struct Tracked* t = find_fd(fd);
  if (t && should_fail(OP_WRITE, t->name)) return -1;
  return real_write(fd, buffer, size);
}

/* A positional read of a stream's descriptor, as several threads make on one
   snapshot, counts as a read of the stream. */
static struct Tracked* find_fd_or_stream(int fd) {
  struct Tracked* t = find_fd(fd);
  for (int i = 0; !t && i < MAX_OPEN; ++i)
    if (tracked[i].name[0] && tracked[i].stream && fileno((FILE*)tracked[i].stream) == fd) t = &tracked[i];
  return t;
}

static ssize_t read_at(ssize_t (*real)(int, void*, size_t, off_t), int fd, void* buffer, size_t size, off_t at) {
  struct Tracked* t = find_fd_or_stream(fd);
  if (!t) return real(fd, buffer, size, at);
  if (should_fail(OP_READ, t->name)) return -1;
  size = read_size(t->name, size);
  ssize_t n = real(fd, buffer, size, at);
  count_read(t->name, n);
  return n;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t at) {
  REAL(ssize_t, pread, int, void*, size_t, off_t);
  return read_at(real_pread, fd, buffer, size, at);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t at) {
  REAL(ssize_t, pread64, int, void*, size_t, off_t);
  return read_at(real_pread64, fd, buffer, size, at);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t at) {
  REAL(ssize_t, pwrite, int, const void*, size_t, off_t);
  struct Tracked* t = find_fd(fd);
  if (t && should_fail(OP_WRITE, t->name)) return -1;
  return real_pwrite(fd, buffer, size, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t at) {
  REAL(ssize_t, pwrite64, int, const void*, size_t, off_t);
  struct Tracked* t = find_fd(fd);
  if (t && should_fail(OP_WRITE, t->name)) return -1;
  return real_pwrite64(fd, buffer, size, at);
}

/* A copy in the kernel reads the one file and writes the other. */
ssize_t copy_file_range(int in, off_t* in_at, int out, off_t* out_at, size_t size, unsigned flags) {
  REAL(ssize_t, copy_file_range, int, off_t*, int, off_t*, size_t, unsigned);
  struct Tracked* source = find_fd(in);
  struct Tracked* target = find_fd(out);
  if (source && should_fail(OP_READ, source->name)) return -1;
  if (target && should_fail(OP_WRITE, target->name)) return -1;
  ssize_t n = real_copy_file_range(in, in_at, out, out_at, size, flags);
  if (source) count_read(source->name, n);
  return n;
}

int fsync(int fd) {
  REAL(int, fsync, int);
  /* A stream's descriptor first: a descriptor entry of the same number may
     be one that closedir closed unseen. */
  const char* name = "";
  for (int i = 0; i < MAX_OPEN; ++i)
    if (tracked[i].name[0] && tracked[i].stream && fileno((FILE*)tracked[i].stream) == fd) name = tracked[i].name;
  struct Tracked* t = name[0] ? NULL : find_fd(fd);
  if (t) name = t->name;
  if (should_fail(OP_SYNC, name)) return -1;
  return real_fsync(fd);
}

int close(int fd) {
  REAL(int, close, int);
  struct Tracked* t = find_fd(fd);
  if (!t) return real_close(fd);
  int fail = should_fail(OP_CLOSE, t->name);
  t->name[0] = '\0';
  int r = real_close(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return r;
}

/* ---- names ---- */

static int rename_fails(const char* from, const char* to) {
  char a[NAME_SIZE], b[NAME_SIZE];
  base_name(from, a);
  base_name(to, b);
  configure();
  /* One call, one count: a fault names either side. */
  for (int i = 0; i < fault_count; ++i) {
    struct Fault* f = &faults[i];
    if (f->op != OP_RENAME) continue;
    if (strcmp(f->name, "*") == 0 || strcasecmp(f->name, a) == 0) return should_fail(OP_RENAME, a);
    if (strcasecmp(f->name, b) == 0) return should_fail(OP_RENAME, b);
  }
  return 0;
}

int rename(const char* from, const char* to) {
  REAL(int, rename, const char*, const char*);
  if (rename_fails(from, to)) return -1;
  return real_rename(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  REAL(int, renameat, int, const char*, int, const char*);
  if (rename_fails(from, to)) return -1;
  return real_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  REAL(int, renameat2, int, const char*, int, const char*, unsigned);
  if (rename_fails(from, to)) return -1;
  return real_renameat2(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  REAL(int, link, const char*, const char*);
  if (rename_fails(from, to)) return -1;
  return real_link(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  REAL(int, linkat, int, const char*, int, const char*, int);
  if (rename_fails(from, to)) return -1;
  return real_linkat(from_dir, from, to_dir, to, flags);
}

static int delete_fails(const char* path) {
  char name[NAME_SIZE];
  base_name(path, name);
  return should_fail(OP_DELETE, name);
}

int unlink(const char* path) {
  REAL(int, unlink, const char*);
  if (delete_fails(path)) return -1;
  return real_unlink(path);
}

int unlinkat(int dir, const char* path, int flags) {
  REAL(int, unlinkat, int, const char*, int);
  if (delete_fails(path)) return -1;
  return real_unlinkat(dir, path, flags);
}

int remove(const char* path) {
  REAL(int, remove, const char*);
  if (delete_fails(path)) return -1;
  return real_remove(path);
}
