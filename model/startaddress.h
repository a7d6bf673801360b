// Starting addresses and their pattern sets. A starting address is a
// 112-byte byte-packed record (a file format) naming its URL entry, its
// boundary mode and depths, its server's account and password, its title
// and the time of its last run. Beside each the database keeps a pattern
// set: inclusions (addresses in bounds whatever the boundary) and server
// aliases (other names of its server), as typed and compiled.
//
// The password never leaves the program in clear: wherever a record is
// stored (Store, GetStoredImage) its password field is written as 32 zero
// bytes; the password itself goes to the user's protected credential store
// (CUrlDatabase::SavePasswords / LoadPasswords).
//
// User-interface thread only.
#pragma once

#include <type_traits>

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "model/packedtime.h"
#include "model/wildcard.h"
#include "platform/archive.h"
#include "platform/types.h"

class CUrlEntry;
class CPatternSet;

#pragma pack(push, 1)
class CStartAddress {
 public:
  static constexpr int TextWidth = 32;  // each text field, NUL included
  static constexpr int StoredSize = 112;

  // ---- the record (offsets in bytes)
  BYTE Reserved;             //   0 always 0
  BYTE Mode;                 //   1 boundary mode 0..8
  DWORD Entry;               //   2 entry number of its URL entry
  char Account[TextWidth];   //   6 NUL-terminated, at most 31 characters
  char Password[TextWidth];  //  38 same form; stored as zeros
  char Title[TextWidth];     //  70 same form
  WORD Depth;                // 102 links deep from the address
  WORD ExternalDepth;        // 104 links beyond a boundary crossing (modes 3 and 7)
  CPackedStamp LastRun;      // 106 start of the last run that ended, 0 never
  char Reserved2[2];         // 110 0 (older files may leave a character)

  CStartAddress() { Clear(); }
  CStartAddress(BYTE reserved, BYTE mode, const char* account, const char* password, const char* title,
                WORD depth, WORD externalDepth, DWORD entry);

  void Clear();
  void CopyConstruct(const CStartAddress& other) { *this = other; }

  // Texts are cut to 31 characters.
  void SetAccount(const char* text) { CopyText(Account, text); }
  void SetPassword(const char* text) { CopyText(Password, text); }
  void SetTitle(const char* text) { CopyText(Title, text); }
  // The text fields read without running past their 32 bytes.
  CByteString GetAccountText() const { return FieldText(Account); }
  CByteString GetPasswordText() const { return FieldText(Password); }
  CByteString GetTitleText() const { return FieldText(Title); }

  // The mode the boundary tests apply: mode 0 on the path "/" is mode 1.
  BYTE GetBoundaryMode() const;

  // Its entry in the current database; null when the number lies outside
  // the table.
  CUrlEntry* GetUrlEntry() const;
  // Its position among the current database's starting addresses, -1 when
  // the record is not one of them.
  int GetPosition() const;
  // The pattern set of its position, appended empty when missing; null when
  // the record is not among the current starting addresses.
  CPatternSet* GetPatternSet() const;
  const CVector<CPatternItem>* GetInclusions() const;
  const CVector<CPatternItem>* GetAliases() const;
  const CByteString* GetInclusionsText() const;
  const CByteString* GetAliasesText() const;

  // The stored form: the 112 bytes with a zeroed password field. Reading
  // it back cuts each text to 31 characters, as a file may hold 32.
  void GetStoredImage(BYTE (&image)[StoredSize]) const;
  void SetFromStoredImage(const BYTE (&image)[StoredSize]);
  // The stored form through an archive (the vector's element form). Load
  // gives FALSE on a short read; the record is then unchanged.
  [[nodiscard]] BOOL Store(CArchive& ar) const;
  [[nodiscard]] BOOL Load(CArchive& ar);

  static void CopyText(char (&field)[TextWidth], const char* text);
  static CByteString FieldText(const char (&field)[TextWidth]);
};
#pragma pack(pop)

static_assert(sizeof(CStartAddress) == CStartAddress::StoredSize, "starting addresses are 112-byte images");
static_assert(alignof(CStartAddress) == 1);

// Copied and stored as records of their own (the password must not be
// written raw), so the vector treats them as class elements.
template <>
struct CVectorTraits<CStartAddress> {
  static constexpr bool plain = false;
};

// Ordered by entry number.
inline int CompareElements(const CStartAddress& a, const CStartAddress& b) {
  return a.Entry < b.Entry ? -1 : a.Entry > b.Entry ? 1 : 0;
}

class CPatternSet {
 public:
  LONG Id = 0;  // position of the owning starting address
  CByteString InclusionsText;
  CVector<CPatternItem> Inclusions;
  CByteString AliasesText;
  CVector<CPatternItem> Aliases;

  explicit CPatternSet(LONG id = 0) : Id(id) {}
  CPatternSet(const CPatternSet& other) { *this = other; }
  // Copies the id and texts and compiles its own lists from them.
  CPatternSet& operator=(const CPatternSet& other);
  ~CPatternSet() = default;

  // Both lists compiled again from their texts; the number of pieces that
  // did not compile (their texts are added to `rejected` when given).
  int Compile(CByteString* rejected = nullptr);
  void SetTexts(const char* inclusions, const char* aliases);
  // The id and the two texts; loading compiles them. Archive exceptions
  // pass to the caller.
  void Serialize(CArchive& ar);
};

// Pattern sets compare by id.
inline int CompareElements(const CPatternSet& a, const CPatternSet& b) {
  return a.Id < b.Id ? -1 : a.Id > b.Id ? 1 : 0;
}
