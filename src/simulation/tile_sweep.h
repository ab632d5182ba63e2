#pragma once

#include <vector>

#include "platform/messages.h"
#include "simulation/stock.h"

namespace tessary {

// Lowers the stock by the ball swept along every segment given, in any
// order: the same bits as SweepRows of each in turn, since each cell ends
// at the lowest of the heights the segments give it and a segment that
// cannot lower a cell is passed over. Fast where the segments are many and
// short (a toolpath's feed moves): the stock is worked tile by tile on
// several threads; each tile takes the runs of consecutive segments within
// reach, lowest bound first, and stops once the next bound lies above the
// tile's highest cell. Bounds come from the ball's lift at the distance of
// a segment's bounding box: no cell lies lower than the segment's lowest
// point plus that lift.
// A stop asked of stop (when given) ends the sweep at the next row of a
// bucket's tiles, the stock left part swept.
void SweepTiled(StockField& stock, const std::vector<Point3>& from, const std::vector<Point3>& to, double r,
                unsigned threads, const Progress* stop = nullptr);
// The same for any cutter; the bounds come from its profile at the same
// distance, which rises with the distance as the ball's lift does.
void SweepTiled(StockField& stock, const std::vector<Point3>& from, const std::vector<Point3>& to,
                const Cutter& cutter, unsigned threads, const Progress* stop = nullptr);

}  // namespace tessary
