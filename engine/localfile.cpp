/*
 * Turns a local-drive address into a disk path and answers a job from that file, either read whole
 * into Body or copied to a spill file. ReadLocalFile sets the job to 404 at the start and to 200
 * only once bytes have been obtained, so an early return leaves a refusal. The reported lengths
 * come from the bytes read, not from the size fstat gave, because the file can change in between.
 */
#include "engine/localfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

#include "foundation/files.h"
#include "network/fetchjob.h"
#include "scanning/localpath.h"

namespace {

// Owns a descriptor and closes it on whichever return is taken. Copying is deleted because two
// owners would close the same number twice; -1 from a failed open is accepted and left alone.
class CFd {
 public:
  explicit CFd(int fd) : m_Fd(fd) {}
  ~CFd() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_Fd; }

 private:
  int m_Fd;
};

// Reads up to n bytes; the count read, -1 on a failure.
long ReadFully(int fd, char* p, std::size_t n) {
  // A short count means the end of the file was reached. An error gives -1 even when earlier
  // rounds had read something.
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, p + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

// write may take only part of the buffer, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from spinning.
BOOL WriteFully(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return FALSE;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return TRUE;
}

// Copies what is left of the source into a new file of the spill folder;
// the copy's path and length, or an empty path when anything failed.
CByteString CopyToSpillFolder(int source, CByteString folder, std::uint64_t& length) {
  length = 0;
  if (!folder.EndsWithChar('/') && !folder.EndsWithChar('\\')) folder.AppendChar('/');
  if (!CreateDirectoryPath(folder.GetText(), FALSE)) return CByteString();
  CByteString copy = MakeTempFileName("ncp", folder.GetText());
  if (copy.IsEmpty()) return copy;
  // There is no O_CREAT, so this relies on MakeTempFileName having created the file.
  CFd target(::open(DiskPath(copy.GetText()).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  BOOL ok = target.Get() >= 0;
  static constexpr std::size_t kChunk = 65536;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  // A source of 150000 bytes comes in chunks of 65536, 65536 and 18928; the next read gives 0 and
  // ends the loop with ok still TRUE.
  while (ok) {
    long got = ReadFully(source, buffer.get(), kChunk);
    if (got < 0) ok = FALSE;
    if (got <= 0) break;
    ok = WriteFully(target.Get(), buffer.get(), static_cast<std::size_t>(got));
    length += static_cast<std::uint64_t>(got);
  }
  // Write errors the system reports late show up here, before the copy is announced as complete.
  if (ok && ::fsync(target.Get()) != 0) ok = FALSE;
  if (!ok) {
    ::unlink(DiskPath(copy.GetText()).c_str());
    return CByteString();
  }
  return copy;
}

}  // namespace

CByteString GetLocalFileToRead(WORD drive, const char* path, const char* file) {
  // Decoding works on local copies and comes before the NUL test, since "%00" becomes a NUL only
  // by decoding.
  CByteString p(path), f(file);
  p.Unescape("%");
  f.Unescape("%");
  // A decoded NUL would end the name early and open another file.
  if (p.HasChar('\0') || f.HasChar('\0')) return CByteString();
  return GetLocalDrivePath(drive, p.GetText(), f.GetText());
}

void ReadLocalFile(const char* path, CFetchJob& job, const CByteString& spillFolder, DWORD spillThreshold) {
  job.Status = 404;
  job.ContentLength = 0;
  job.Received = 0;
  job.Body.RemoveAll();
  if (!path || !*path) return;
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the regular-file test on
  // the open descriptor then turns the pipe away.
  CFd fd(::open(DiskPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (size >= 0x7FFFFFFF) return;  // beyond what a job can announce
  if (spillThreshold != 0 && size >= spillThreshold && !spillFolder.IsEmpty()) {
    std::uint64_t copied = 0;
    CByteString copy = CopyToSpillFolder(fd.Get(), spillFolder, copied);
    // Checked again because the source may have shrunk or grown since fstat. A copy that is not
    // used is deleted, as no job would name it.
    if (copy.IsEmpty() || copied == 0 || copied >= 0x7FFFFFFF) {
      if (!copy.IsEmpty()) ::unlink(DiskPath(copy.GetText()).c_str());
      return;
    }
    job.SpillFolder = spillFolder;
    job.SpillFile = copy;
    job.ContentLength = static_cast<DWORD>(copied);
    job.Received = static_cast<DWORD>(copied);
    job.Status = 200;
    return;
  }
  if (!job.Body.SetSize(static_cast<UINT>(size))) return;
  long got = ReadFully(fd.Get(), job.Body.PtrAt(0), static_cast<std::size_t>(size));
  if (got <= 0) {
    job.Body.RemoveAll();
    return;
  }
  // A file that shrank gives fewer bytes than SetSize made room for, so the unused tail is cut;
  // one that grew is read only up to the earlier size.
  job.Body.Truncate(static_cast<UINT>(got));
  job.Body.Terminate();
  job.ContentLength = static_cast<DWORD>(got);
  job.Received = static_cast<DWORD>(got);
  job.Status = 200;
}
