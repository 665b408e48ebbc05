#include "merge/BlockAlignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What a block without a partner costs: a pair costs less than two of them while the bytes both hold
// mostly agree, even when one of them is a short piece of the other.
constexpr double kUnmatchedCost = 1.0;
// A distance in the tape of this many seconds (after the takes' start offset) costs as much as a block
// left without a partner; farther costs no more, so that a wrong offset cannot outweigh the bytes.
constexpr double kDistanceSeconds = 4.0;

constexpr double kNever = std::numeric_limits<double>::infinity();

// How far apart two blocks lie, in seconds of the reference's time (b's take starts `offsetSeconds`
// later): the nearer of their starts and their ends. A dropout in a pilot moves a block's start by as
// much as the rest of the pilot, one in its data or pause moves its end; seldom both.
std::optional<double> distanceOf(const TakeBlock& a, const TakeBlock& b, double offsetSeconds) {
    if (!a.seconds || !b.seconds)
        return std::nullopt;
    double distance = std::fabs(*a.seconds - (*b.seconds - offsetSeconds));
    if (a.endSeconds && b.endSeconds)
        distance = std::min(distance, std::fabs(*a.endSeconds - (*b.endSeconds - offsetSeconds)));
    return distance;
}

struct Column {
    AlignedBlock aligned;
    std::vector<const TakeBlock*> members;
    std::vector<double> offsets; // of the members' takes
};

// The offset of a take against the columns: the median of the distances between the starts and the ends
// of its blocks and of the columns' blocks that hold exactly the same bytes; without any, the distance of
// the first blocks.
double takeOffset(const std::vector<Column>& columns, const std::vector<TakeBlock>& blocks) {
    std::vector<double> distances;
    for (const TakeBlock& block : blocks) {
        if (!block.seconds || block.data.size() < 2)
            continue;
        for (const Column& column : columns) {
            for (size_t m = 0; m < column.members.size(); ++m) {
                const TakeBlock& member = *column.members[m];
                if (member.seconds && member.id == block.id && member.data == block.data) {
                    distances.push_back(*block.seconds - (*member.seconds - column.offsets[m]));
                    if (block.endSeconds && member.endSeconds)
                        distances.push_back(*block.endSeconds - (*member.endSeconds - column.offsets[m]));
                    break;
                }
            }
        }
    }
    if (distances.empty()) {
        if (columns.empty() || blocks.empty() || !blocks.front().seconds ||
            !columns.front().members[0]->seconds)
            return 0.0;
        return *blocks.front().seconds - (*columns.front().members[0]->seconds - columns.front().offsets[0]);
    }
    std::sort(distances.begin(), distances.end());
    return distances[distances.size() / 2];
}

double columnCost(const Column& column, const TakeBlock& block, double offset) {
    double best = kNever;
    for (size_t m = 0; m < column.members.size(); ++m)
        best = std::min(best, matchCost(*column.members[m], block, offset - column.offsets[m]));
    return best;
}

} // namespace

size_t AlignedBlock::takesHolding() const {
    return static_cast<size_t>(
        std::count_if(inTake.begin(), inTake.end(), [](const auto& i) { return i.has_value(); }));
}

size_t referenceTake(const std::vector<Take>& takes) {
    size_t reference = 0;
    for (size_t t = 1; t < takes.size(); ++t)
        if (takes[t].wholeBlocks() > takes[reference].wholeBlocks())
            reference = t;
    return reference;
}

double matchCost(const TakeBlock& a, const TakeBlock& b, double offsetSeconds) {
    if (a.id != b.id)
        return kNever;
    const size_t shorter = std::min(a.data.size(), b.data.size());
    const size_t longer = std::max(a.data.size(), b.data.size());
    if (longer == 0)
        return 0.0;
    size_t equal = 0;
    for (size_t i = 0; i < shorter; ++i)
        equal += a.data[i] == b.data[i] ? 1 : 0;
    const double differing = shorter ? 1.0 - static_cast<double>(equal) / shorter : 1.0;
    const double lengths = static_cast<double>(longer - shorter) / longer;
    double distance = 0.0;
    if (const std::optional<double> seconds = distanceOf(a, b, offsetSeconds))
        distance = std::min(1.0, *seconds / kDistanceSeconds);
    return 2.0 * differing + lengths + distance;
}

std::vector<AlignedBlock> alignTakes(const std::vector<Take>& takes, size_t reference) {
    std::vector<size_t> order{reference};
    for (size_t t = 0; t < takes.size(); ++t)
        if (t != reference)
            order.push_back(t);
    std::vector<Column> columns;
    for (size_t t : order) {
        const std::vector<TakeBlock>& blocks = takes[t].blocks;
        const double offset = takeOffset(columns, blocks);
        const size_t n = columns.size();
        const size_t m = blocks.size();
        // cost[i][j]: the best alignment of the first i columns with the first j blocks.
        std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, 0.0));
        for (size_t i = 1; i <= n; ++i)
            cost[i][0] = cost[i - 1][0] + kUnmatchedCost;
        for (size_t j = 1; j <= m; ++j)
            cost[0][j] = cost[0][j - 1] + kUnmatchedCost;
        for (size_t i = 1; i <= n; ++i)
            for (size_t j = 1; j <= m; ++j)
                cost[i][j] = std::min({cost[i - 1][j - 1] + columnCost(columns[i - 1], blocks[j - 1], offset),
                                       cost[i - 1][j] + kUnmatchedCost, cost[i][j - 1] + kUnmatchedCost});
        // Back from the end: a pair where it is as good as the others, else a column without the take's
        // block, else a block of its own.
        std::vector<Column> merged;
        size_t i = n, j = m;
        while (i > 0 || j > 0) {
            if (i > 0 && j > 0 &&
                cost[i][j] == cost[i - 1][j - 1] + columnCost(columns[i - 1], blocks[j - 1], offset)) {
                Column column = std::move(columns[i - 1]);
                column.aligned.inTake[t] = j - 1;
                column.members.push_back(&blocks[j - 1]);
                column.offsets.push_back(offset);
                merged.push_back(std::move(column));
                --i;
                --j;
            } else if (i > 0 && cost[i][j] == cost[i - 1][j] + kUnmatchedCost) {
                merged.push_back(std::move(columns[i - 1]));
                --i;
            } else {
                Column column;
                column.aligned.inTake.assign(takes.size(), std::nullopt);
                column.aligned.inTake[t] = j - 1;
                column.members.push_back(&blocks[j - 1]);
                column.offsets.push_back(offset);
                merged.push_back(std::move(column));
                --j;
            }
        }
        std::reverse(merged.begin(), merged.end());
        columns = std::move(merged);
    }
    std::vector<AlignedBlock> aligned;
    for (Column& column : columns)
        aligned.push_back(std::move(column.aligned));
    return aligned;
}
