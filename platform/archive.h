// Byte-exact storage of records: a file or memory stream and an archive over
// it that reads and writes little-endian values, raw blocks and counted texts.
// Project files, properties files and saved layouts are written through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/types.h"

// Base of the storage exceptions (file and archive errors). Out of memory is
// std::bad_alloc, not one of these.
class CException : public std::exception {
 public:
  const char* what() const noexcept override { return "storage error"; }
};

class CFileException : public CException {
 public:
  enum Cause {
    none = 0,
    generic,
    fileNotFound,
    accessDenied,
    sharingViolation,
    diskFull,
    badSeek,
    readFault,
    writeFault
  };
  CFileException(int cause, int osError, std::string path)
      : m_cause(cause), m_osError(osError), m_path(std::move(path)) {}
  const char* what() const noexcept override { return "file error"; }
  int m_cause;
  int m_osError;  // errno, 0 when none
  std::string m_path;
};

class CArchiveException : public CException {
 public:
  enum Cause { none = 0, generic, endOfFile, badFormat, readOnly, writeOnly };
  explicit CArchiveException(int cause) : m_cause(cause) {}
  const char* what() const noexcept override;
  int m_cause;
};

// A file opened by path, over a POSIX descriptor. Sharing modes are advisory
// locks (flock) held while the file is open.
class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,  // others may neither read nor write (exclusive lock)
    shareDenyWrite = 0x0020,  // others may not write (shared lock)
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,      // create, truncating an existing file
    modeNoTruncate = 0x2000,  // with modeCreate: keep an existing file's contents
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens or throws CFileException.
  CFile(const char* path, UINT flags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE when the file cannot be opened (or locked); *error takes errno.
  // Only a regular file opens, at once: a folder gives EISDIR, a FIFO, a
  // device and the like EINVAL (or ENXIO, a FIFO for writing without a
  // reader), never a wait.
  BOOL Open(const char* path, UINT flags, int* error = nullptr);
  BOOL IsOpen() const { return m_fd >= 0; }

  // Reads up to n bytes; fewer only at the end of the file. Throws on an I/O error.
  virtual size_t Read(void* buffer, size_t n);
  // Writes all n bytes or throws (a full disk included).
  virtual void Write(const void* buffer, size_t n);
  virtual uint64_t Seek(int64_t offset, int from);
  uint64_t SeekToBegin() { return Seek(0, begin); }
  uint64_t SeekToEnd() { return Seek(0, end); }
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void SetLength(uint64_t length);
  virtual void Flush();
  // Closes; throws when the system reports a failed close (data not written).
  virtual void Close();
  // Closes and ignores every error.
  virtual void Abort();

  // The path the file was opened with (empty for a memory file unless set).
  const std::string& GetFilePath() const { return m_path; }
  void SetFilePath(const char* path) { m_path = path ? path : ""; }

 protected:
  [[noreturn]] void Fail(int cause, int osError) const;
  int m_fd = -1;
  std::string m_path;
};

// A file held in memory, growing as it is written.
class CMemFile : public CFile {
 public:
  explicit CMemFile(UINT growBytes = 1024);
  // A memory file holding a copy of n bytes, positioned at its start.
  CMemFile(const void* data, size_t n, UINT growBytes = 1024);

  size_t Read(void* buffer, size_t n) override;
  void Write(const void* buffer, size_t n) override;
  uint64_t Seek(int64_t offset, int from) override;
  uint64_t GetPosition() const override { return m_pos; }
  uint64_t GetLength() const override { return m_data.size(); }
  void SetLength(uint64_t length) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}

  const BYTE* GetData() const { return m_data.data(); }
  // Hands the bytes over and leaves the file empty.
  std::vector<BYTE> Detach();

 private:
  std::vector<BYTE> m_data;
  size_t m_pos = 0;
  size_t m_growBytes;
};

// A buffered, one-direction archive over a file. Typed reads past the end of
// the data throw CArchiveException(endOfFile); raw reads return a short count.
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  CArchive(CFile* file, UINT mode, UINT bufferSize = 4096);
  // A storing archive that was neither closed nor aborted is flushed here;
  // errors are lost then, so callers that care call Close.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return m_mode == load; }
  BOOL IsStoring() const { return m_mode == store; }
  CFile* GetFile() const { return m_file; }
  // The path of the underlying file; layouts and keys are chosen by it.
  const std::string& GetFilePath() const { return m_file->GetFilePath(); }

  // Raw block transfer. Read gives the number of bytes read (short at the end).
  size_t Read(void* buffer, size_t n);
  void Write(const void* buffer, size_t n);

  // Bytes left to read: buffered plus what the file still holds.
  uint64_t GetRemaining() const;
  // Bytes read or written through this archive so far.
  uint64_t GetBytesDone() const { return m_done; }

  void Flush();
  // Flushes a storing archive and detaches from the file (the file stays open).
  void Close();
  // Drops buffered output and detaches; never throws.
  void Abort();

  CArchive& operator<<(BYTE v);
  CArchive& operator<<(char v);
  CArchive& operator<<(WORD v);
  CArchive& operator<<(std::int16_t v);
  CArchive& operator<<(DWORD v);
  CArchive& operator<<(LONG v);
  CArchive& operator>>(BYTE& v);
  CArchive& operator>>(char& v);
  CArchive& operator>>(WORD& v);
  CArchive& operator>>(std::int16_t& v);
  CArchive& operator>>(DWORD& v);
  CArchive& operator>>(LONG& v);

  // Counted text: length < 255 in one byte; < 0xFFFE as 0xFF and 16 bits;
  // otherwise 0xFF, 0xFFFF and 32 bits; then the bytes without NUL.
  void WriteCountedText(const char* text, size_t n);
  void WriteCountedText(const std::string& text) { WriteCountedText(text.data(), text.size()); }
  // Throws endOfFile when the text runs past the data and badFormat for the
  // 16-bit length 0xFFFE (a wide-text marker).
  std::string ReadCountedText();

 private:
  void ReadExact(void* buffer, size_t n);
  void RequireLoading() const;
  void RequireStoring() const;
  void FlushBuffer();

  CFile* m_file;
  int m_mode;
  std::vector<BYTE> m_buffer;
  size_t m_pos = 0;  // next byte to hand out (load) or fill level (store)
  size_t m_len = 0;  // valid bytes in the buffer (load)
  uint64_t m_done = 0;
  bool m_closed = false;
};
