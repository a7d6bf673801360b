/*
 * Turns a grid of probe answers into AREA elements and files that text in a store of
 * NUL-terminated items. The grid is consumed on the way: covered cells are emptied, so the scan
 * meets each address region once and reports its link once per rectangle. The finished list then
 * overwrites an existing item or becomes a new one, and the item number goes back to the caller
 * through `target`.
 */
#include "scanning/imagemap.h"

#include <cstdio>

#include "scanning/foundlink.h"

namespace {

UINT Rows(const CProbeGrid& grid, UINT column) { return grid[column].GetSize(); }

bool CellIs(const CProbeGrid& grid, UINT column, UINT row, const CByteString& value) {
  // Columns may differ in length, so the row is checked against its own column, and only after
  // that column is known to exist.
  return column < grid.GetSize() && row < Rows(grid, column) && grid[column][row].SameBytes(value);
}

CByteString Number(long long n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", n);
  return CByteString(buffer);
}

}  // namespace

CByteString BuildAreaList(CProbeGrid& grid, int step, const CUrlParts& pageAddress, LONG pageEntry,
                          CFoundLinkIntake& intake) {
  CByteString areas;
  const UINT columns = grid.GetSize();
  // Widened so that the corner products below are computed in 64 bits.
  const long long s = step;
  for (UINT i = 0; i < columns; ++i) {
    for (UINT j = 0; j < Rows(grid, i); ++j) {
      if (grid[i][j].IsEmpty()) continue;
      const CByteString target(grid[i][j]);
      // Width is fixed first, then height grows only by full-width rows. With step 10 and equal
      // cells at columns 1-2 of rows 0-1 plus column 1 of row 2, this gives 10,0,30,20 and later
      // 10,20,20,30.
      UINT k = 1;
      while (CellIs(grid, i + k, j, target)) ++k;
      UINT h = 1;
      for (;;) {
        if (j + h >= Rows(grid, i)) break;
        bool whole = true;
        for (UINT c = i; c < i + k && whole; ++c) whole = CellIs(grid, c, j + h, target);
        if (!whole) break;
        ++h;
      }
      // The address may hold a quotation mark; it must not end the attribute.
      CByteString quoted(target.GetText());
      quoted.EscapeChars("%", "\"");
      areas.AppendText("<AREA SHAPE=RECT COORDS=");
      areas.AppendString(Number(s * i));
      areas.AppendChar(',');
      areas.AppendString(Number(s * j));
      areas.AppendChar(',');
      areas.AppendString(Number(s * (i + k)));
      areas.AppendChar(',');
      areas.AppendString(Number(s * (j + h)));
      areas.AppendText(" HREF=\"");
      areas.AppendString(quoted);
      areas.AppendText("\" ncpabs=\"");
      areas.AppendString(quoted);
      areas.AppendText("\">");
      CFoundLink link(target.GetText(), pageAddress, LinkKind::Link, 0);
      intake.ProcessFoundLink(link, pageEntry);
      // Without this, the remaining cells of the rectangle would start overlapping ones.
      for (UINT c = i; c < i + k; ++c)
        for (UINT r = j; r < j + h; ++r) grid[c][r].RemoveAll();
    }
  }
  return areas;
}

LONG StoreAreaList(CByteString& textStore, LONG target, const CByteString& areas) {
  const UINT count = textStore.CountItems();
  const CByteString text(areas.GetText());  // one item: no NUL inside
  if (target >= 0 && static_cast<UINT>(target) < count) {
    const UINT start =
        static_cast<UINT>(textStore.GetMultiItem(static_cast<UINT>(target)) - textStore.PtrAt(0));
    const int nul = textStore.FindChar('\0', start);
    const UINT end = nul < 0 ? textStore.GetSize() : static_cast<UINT>(nul);
    // The item's own NUL stays outside the replaced range, so later items keep their numbers.
    textStore.ReplaceAt(text.GetText(), end - start, start);
    if (nul < 0) textStore.AppendChar('\0');
    return target;
  }
  // A last text without its NUL is closed first, so the new one stays apart.
  if (!textStore.IsEmpty() && *textStore.GetLast() != '\0') textStore.AppendChar('\0');
  textStore.AddItem(text.GetText());
  // Items count from zero, so the count taken before the append is the new item's number.
  return static_cast<LONG>(count);
}

void BuildClientImageMap(CProbeGrid& grid, int step, const CUrlParts& pageAddress, LONG pageEntry,
                         LONG& target, CByteString& textStore, CFoundLinkIntake& intake) {
  const CByteString areas = BuildAreaList(grid, step, pageAddress, pageEntry, intake);
  target = StoreAreaList(textStore, target, areas);
}
