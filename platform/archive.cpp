/*
 * Stores and loads typed values and raw bytes, through a buffer, on a disk file or a block of
 * memory. CArchive works in one direction, fixed when it is made: its operators turn values into
 * little-endian bytes, which pass through its buffer to the file object it was given. CFile does
 * the transfers on a POSIX descriptor, and CMemFile offers the same operations on a byte vector.
 * Failures in reading and writing travel as exceptions. A storing archive must be closed while its
 * file is still open, since bytes may wait in the buffer until then and the destructor swallows
 * errors.
 */
#include "platform/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Returns string literals only, so it allocates nothing and the text outlives the exception.
const char* CArchiveException::what() const noexcept {
  switch (m_cause) {
    case endOfFile:
      return "archive: unexpected end of data";
    case badFormat:
      return "archive: bad format";
    case readOnly:
      return "archive: write to a loading archive";
    case writeOnly:
      return "archive: read from a storing archive";
    default:
      return "archive error";
  }
}

namespace {

// EWOULDBLOCK is what the non-waiting flock in CFile::Open gives when another holder has the lock,
// hence the sharing violation.
int CauseOfErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return CFileException::accessDenied;
    case EWOULDBLOCK:
      return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT:
      return CFileException::diskFull;
    default:
      return CFileException::generic;
  }
}

}  // namespace

// ---- CFile

CFile::CFile(const char* path, UINT flags) {
  int error = 0;
  if (!Open(path, flags, &error)) throw CFileException(CauseOfErrno(error), error, path ? path : "");
}

// Closes without reporting; call Close first when a failed close must be noticed.
CFile::~CFile() { Abort(); }

// Drops a file that is already open first, so after a failure the object is closed, not back on
// the old file. The new descriptor stays in a local until every step has passed, and each failing
// step closes it.
BOOL CFile::Open(const char* path, UINT flags, int* error) {
  Abort();
  if (error) *error = 0;
  if (!path || !*path) {
    if (error) *error = ENOENT;
    return FALSE;
  }
  int oflags = O_CLOEXEC;
  // The low two bits choose the access; a value other than the two write modes opens for reading
  // only.
  switch (flags & 3) {
    case modeWrite:
      oflags |= O_WRONLY;
      break;
    case modeReadWrite:
      oflags |= O_RDWR;
      break;
    default:
      oflags |= O_RDONLY;
      break;
  }
  // modeNoTruncate counts only together with modeCreate; without modeCreate the contents are kept
  // anyway.
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  // Lock before truncating so a file another holder has locked is not emptied.
  bool truncate = (oflags & O_TRUNC) != 0;
  // Opened without waiting: a FIFO would otherwise hold the open until a
  // writer (or reader) came, and a device is no file to read or write.
  int fd = ::open(path, (oflags & ~O_TRUNC) | O_NONBLOCK, 0644);
  if (fd < 0) {
    if (error) *error = errno;
    return FALSE;
  }
  struct stat st {};
  const int status = ::fcntl(fd, F_GETFL);
  // Only regular files pass. A directory can be opened for reading, so it is turned away here with
  // EISDIR, other kinds with EINVAL. O_NONBLOCK was wanted for the open alone and is taken off
  // again.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 ||
      ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    if (error) *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return FALSE;
  }
  // With neither share flag no lock is asked for. flock locks are advisory: they hold off only
  // those who also ask for one.
  int lock = 0;
  if (flags & shareExclusive)
    lock = LOCK_EX;
  else if (flags & shareDenyWrite)
    lock = LOCK_SH;
  if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
    // errno is saved before the close, which may overwrite it.
    if (error) *error = errno;
    ::close(fd);
    return FALSE;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    if (error) *error = errno;
    ::close(fd);
    return FALSE;
  }
  m_fd = fd;
  m_path = path;
  return TRUE;
}

void CFile::Fail(int cause, int osError) const { throw CFileException(cause, osError, m_path); }

// Goes on after short reads and interrupted calls, so a count below n means the end of the file.
// CArchive::Read relies on this.
size_t CFile::Read(void* buffer, size_t n) {
  if (m_fd < 0) Fail(CFileException::generic, EBADF);
  size_t got = 0;
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::read(m_fd, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(CFileException::readFault, errno);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// Goes on until all n bytes are written. When it throws, a first part may already be in the file.
void CFile::Write(const void* buffer, size_t n) {
  if (m_fd < 0) Fail(CFileException::generic, EBADF);
  size_t put = 0;
  auto* p = static_cast<const char*>(buffer);
  while (put < n) {
    ssize_t r = ::write(m_fd, p + put, n - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      Fail(e == ENOSPC || e == EDQUOT ? CFileException::diskFull : CFileException::writeFault, e);
    }
    // A write that takes nothing would otherwise repeat this loop forever.
    if (r == 0) Fail(CFileException::diskFull, ENOSPC);
    put += static_cast<size_t>(r);
  }
}

uint64_t CFile::Seek(int64_t offset, int from) {
  if (m_fd < 0) Fail(CFileException::generic, EBADF);
  int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (r < 0) Fail(CFileException::badSeek, errno);
  return static_cast<uint64_t>(r);
}

// Answers 0 for a closed file and for a failed query too, so 0 does not prove the start of the
// file.
uint64_t CFile::GetPosition() const {
  if (m_fd < 0) return 0;
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  return r < 0 ? 0 : static_cast<uint64_t>(r);
}

uint64_t CFile::GetLength() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t length) {
  if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(length)) != 0) Fail(CFileException::generic, errno);
}

void CFile::Flush() {
  // EINVAL and EROFS mean that the descriptor does not support syncing, which is not counted as
  // lost data. A closed file is left alone.
  if (m_fd >= 0 && ::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
    Fail(CFileException::writeFault, errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  // Forgotten before the close: if that fails and throws, the destructor must not close the same
  // number again, as it may by then belong to another file.
  m_fd = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail(CFileException::writeFault, errno);
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// ---- CMemFile

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(const void* data, size_t n, UINT growBytes) : CMemFile(growBytes) {
  if (data && n) m_data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
}

size_t CMemFile::Read(void* buffer, size_t n) {
  // The position may lie past the end after a Seek; that reads as 0 bytes instead of wrapping the
  // subtraction.
  size_t avail = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
  size_t k = std::min(n, avail);
  if (k) std::memcpy(buffer, m_data.data() + m_pos, k);
  m_pos += k;
  return k;
}

void CMemFile::Write(const void* buffer, size_t n) {
  if (!n) return;
  // Keeps m_pos + n below from overflowing.
  if (n > m_data.max_size() - m_pos) throw std::bad_alloc();
  size_t need = m_pos + n;
  if (need > m_data.size()) {
    if (need > m_data.capacity()) {
      // Grow in whole steps, at least doubling so long runs of writes stay linear.
      size_t steps = (need + m_growBytes - 1) / m_growBytes * m_growBytes;
      // With steps of 1024, a capacity of 4096 and 5000 bytes needed, whole steps give 5120 but
      // doubling gives 8192, so 8192 is reserved.
      m_data.reserve(std::max(steps, m_data.capacity() * 2));
    }
    // Also fills with zeros the gap left when the position was past the end.
    m_data.resize(need);
  }
  std::memcpy(m_data.data() + m_pos, buffer, n);
  m_pos = need;
}

uint64_t CMemFile::Seek(int64_t offset, int from) {
  int64_t base = from == current ? static_cast<int64_t>(m_pos)
                 : from == end   ? static_cast<int64_t>(m_data.size())
                                 : 0;
  int64_t target = base + offset;
  // Only a target before the start is refused. One past the end is accepted, and the data grows
  // only when something is written there.
  if (target < 0) Fail(CFileException::badSeek, EINVAL);
  m_pos = static_cast<size_t>(target);
  return m_pos;
}

// Growing adds zero bytes and leaves the position; shrinking pulls a position beyond the new end
// back to it.
void CMemFile::SetLength(uint64_t length) {
  m_data.resize(static_cast<size_t>(length));
  if (m_pos > m_data.size()) m_pos = m_data.size();
}

// Hands the storage over by swapping, without copying, and leaves an empty file at position 0.
std::vector<BYTE> CMemFile::Detach() {
  std::vector<BYTE> out;
  out.swap(m_data);
  m_pos = 0;
  return out;
}

// ---- CArchive

CArchive::CArchive(CFile* file, UINT mode, UINT bufferSize)
    : m_file(file), m_mode(mode == load ? load : store), m_buffer(std::max<UINT>(bufferSize, 16)) {}

// Writes out what is still pending unless Close or Abort came first, so the file object must
// outlive the archive.
CArchive::~CArchive() {
  if (!m_closed && m_mode == store) {
    try {
      FlushBuffer();
    } catch (...) {
      // A destructor cannot report; Close is the checked path.
    }
  }
}

void CArchive::RequireLoading() const {
  if (m_mode != load) throw CArchiveException(CArchiveException::writeOnly);
}

void CArchive::RequireStoring() const {
  if (m_mode != store) throw CArchiveException(CArchiveException::readOnly);
}

// Takes what the buffer holds first, then reads directly or refills. With a 16-byte buffer holding
// 4 unread bytes, a read of 30 copies 4 and gets 26 straight from the file; a read of 10 copies 4,
// refills and copies 6.
size_t CArchive::Read(void* buffer, size_t n) {
  RequireLoading();
  auto* out = static_cast<BYTE*>(buffer);
  size_t got = 0;
  while (got < n) {
    if (m_pos < m_len) {
      size_t k = std::min(n - got, m_len - m_pos);
      std::memcpy(out + got, m_buffer.data() + m_pos, k);
      m_pos += k;
      got += k;
      continue;
    }
    if (n - got >= m_buffer.size()) {
      // Large blocks go straight into the caller's memory.
      size_t k = m_file->Read(out + got, n - got);
      got += k;
      break;
    }
    m_pos = 0;
    m_len = m_file->Read(m_buffer.data(), m_buffer.size());
    if (m_len == 0) break;
  }
  // Counts the bytes handed to the caller, not those read ahead into the buffer.
  m_done += got;
  return got;
}

// The bytes read before the end was met are consumed; the position is not put back.
void CArchive::ReadExact(void* buffer, size_t n) {
  if (Read(buffer, n) != n) throw CArchiveException(CArchiveException::endOfFile);
}

void CArchive::FlushBuffer() {
  if (m_mode == store && m_pos) {
    size_t n = m_pos;
    // Cleared before the write, so that bytes whose write threw are not written a second time by
    // the destructor or a later flush.
    m_pos = 0;
    m_file->Write(m_buffer.data(), n);
  }
}

void CArchive::Write(const void* buffer, size_t n) {
  RequireStoring();
  if (n == 0) return;
  auto* in = static_cast<const BYTE*>(buffer);
  // A block as large as the buffer or larger bypasses it, but the pending bytes must go first to
  // keep the order.
  if (n >= m_buffer.size()) {
    FlushBuffer();
    m_file->Write(in, n);
  } else {
    // An exact fit stays buffered: with 10 of 16 bytes used, 6 more fill it without a flush.
    if (n > m_buffer.size() - m_pos) FlushBuffer();
    std::memcpy(m_buffer.data() + m_pos, in, n);
    m_pos += n;
  }
  m_done += n;
}

// The file's position is already past the bytes read ahead, so the unread ones are added. For a
// 100-byte file with 16 bytes buffered and 5 of them used, that is 11 + 84 = 95.
uint64_t CArchive::GetRemaining() const {
  if (m_mode != load) return 0;
  uint64_t length = m_file->GetLength();
  uint64_t position = m_file->GetPosition();
  return (m_len - m_pos) + (length > position ? length - position : 0);
}

void CArchive::Flush() {
  if (m_mode == store) {
    FlushBuffer();
    m_file->Flush();
  }
}

// Hands the pending bytes to the file but neither syncs nor closes it. Further calls do nothing.
void CArchive::Close() {
  if (m_closed) return;
  FlushBuffer();
  m_closed = true;
}

// Discards pending bytes, and marking the archive closed keeps the destructor from writing.
void CArchive::Abort() {
  m_pos = m_len = 0;
  m_closed = true;
}

namespace {

// Lowest byte first whatever the machine's own order: 0x1234 becomes 34 12.
template <class T>
void PutLittle(BYTE* p, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i));
}

template <class T>
T GetLittle(const BYTE* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<T>(v);
}

}  // namespace

// U fixes the stored width and is unsigned, so a negative value travels as its bit pattern: the
// std::int16_t -2 is stored as FE FF and cast back on loading. When the data runs out, v keeps its
// old value.
#define NETCRANE_ARCHIVE_VALUE(T, U)     \
  CArchive& CArchive::operator<<(T v) {  \
    BYTE b[sizeof(U)];                   \
    PutLittle<U>(b, static_cast<U>(v));  \
    Write(b, sizeof b);                  \
    return *this;                        \
  }                                      \
  CArchive& CArchive::operator>>(T& v) { \
    RequireLoading();                    \
    BYTE b[sizeof(U)];                   \
    ReadExact(b, sizeof b);              \
    v = static_cast<T>(GetLittle<U>(b)); \
    return *this;                        \
  }

NETCRANE_ARCHIVE_VALUE(BYTE, uint8_t)
NETCRANE_ARCHIVE_VALUE(char, uint8_t)
NETCRANE_ARCHIVE_VALUE(WORD, uint16_t)
NETCRANE_ARCHIVE_VALUE(std::int16_t, uint16_t)
NETCRANE_ARCHIVE_VALUE(DWORD, uint32_t)
NETCRANE_ARCHIVE_VALUE(LONG, uint32_t)
#undef NETCRANE_ARCHIVE_VALUE

void CArchive::WriteCountedText(const char* text, size_t n) {
  RequireStoring();
  if (n > 0xFFFFFFFFu) throw CArchiveException(CArchiveException::badFormat);
  // The count takes 1, 3 or 7 bytes: 300 is written as FF 2C 01, and 65534 as FF FF FF FE FF 00
  // 00. The short form stops at 0xFFFD because the reader rejects 0xFFFE in the 16-bit place.
  if (n < 0xFF) {
    *this << static_cast<BYTE>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
  }
  if (n) Write(text, n);
}

std::string CArchive::ReadCountedText() {
  RequireLoading();
  BYTE b = 0;
  *this >> b;
  uint64_t n = b;
  // 0xFF in the byte, and then 0xFFFF in the word, are not lengths but say that a wider count
  // follows.
  if (b == 0xFF) {
    WORD w = 0;
    *this >> w;
    if (w == 0xFFFE) throw CArchiveException(CArchiveException::badFormat);
    n = w;
    if (w == 0xFFFF) {
      DWORD d = 0;
      *this >> d;
      n = d;
    }
  }
  // A corrupt length must not size a buffer larger than the data behind it.
  if (n > GetRemaining()) throw CArchiveException(CArchiveException::endOfFile);
  std::string text(static_cast<size_t>(n), '\0');
  if (n) ReadExact(text.data(), static_cast<size_t>(n));
  return text;
}
