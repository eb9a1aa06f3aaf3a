// Tile memory: slabs of pages from a page source, cut into pieces in the order they are asked
// for, one piece a tile. Between two GiveAll calls (a cleared surface) the pieces of the surface's
// one format are cut one after the other, so the slabs fill one after another and those left
// untouched can be given back whole; the one change of format (to colours) cuts the new pieces
// after the old ones and then hands the slabs that held only old pieces to the new ones. Pieces
// given back one by one (the rows a consumer has taken) serve the next pieces of their size.
//
// The give-back policy, for a window between two pictures: GiveBackSpare keeps the slabs that hold
// a piece in use and, of the others, as many as keep the spare memory (what is held beyond the
// pieces in use) within the bound; so after it, spare memory is at most the bound and, where there
// was that much, at least the bound less one slab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/PageMemory.h"

namespace canvas {

class TileMemory {
 public:
  // Slabs start at kFirstSlabBytes and grow with the memory held, up to one huge page, so that a
  // small surface stays small.
  static constexpr size_t kFirstSlabBytes = size_t{64} << 10;
  static constexpr size_t kSlabBytes = PageMemory::kHugePage;

  // mostBytes: the most that is ever in use at once, which bounds the number of slabs (their
  // list has its whole capacity from the start, so that taking a piece never allocates more than
  // its slab).
  TileMemory(PageSource& pages, size_t mostBytes);

  // A piece of `bytes` (at most kFirstSlabBytes): given back before, or cut after the last one;
  // nullptr when a new slab is needed and the page source refuses it.
  uint8_t* Take(size_t bytes);
  // True when `count` more pieces of `bytes` can be cut without a refusal, with the slabs for them
  // taken now.
  bool Reserve(size_t count, size_t bytes);
  // A piece no longer in use, for a later Take of the same size. Pieces of another size given
  // back before are forgotten (they stay spare until GiveAll).
  void Give(uint8_t* piece, size_t bytes);

  // Where the next piece will be cut.
  struct Position {
    size_t carved;
    size_t offset;
  };
  Position Next() const { return {carved_, offset_}; }
  // Every piece cut before `position` is no longer in use: the slabs that hold only such pieces
  // serve the next ones, and the pieces given back are forgotten.
  void RetireBefore(Position position);
  // Every piece is spare: the next ones are cut from the first slab on.
  void GiveAll();

  size_t HeldBytes() const { return heldBytes_; }
  // Releases slabs that hold no piece in use, so that the memory held beyond bytesInUse (the
  // pieces in use) is at most keptSpare.
  void GiveBackSpare(size_t bytesInUse, size_t keptSpare);

 private:
  bool AddSlab(size_t leastBytes);

  PageSource* pages_ = nullptr;
  std::vector<PageMemory> slabs_;
  // Pieces are cut from the first carved_ slabs, the last of them from offset_ on; the slabs
  // after them hold none.
  size_t carved_ = 0;
  size_t offset_ = 0;
  size_t heldBytes_ = 0;
  // The pieces given back, each holding the address of the next, and their size.
  uint8_t* given_ = nullptr;
  size_t givenBytes_ = 0;
};

}  // namespace canvas
